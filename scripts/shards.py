"""Shards of a campaign (scripts/fault_campaign.py, scripts/mutate.py): the
--shard I/N option. Shard I of N takes the items whose index is I modulo N,
so that the items themselves do not depend on N."""
import argparse


def shard_spec(text):
    """argparse type of --shard: 'I/N' -> (I, N) with 0 <= I < N."""
    try:
        i, n = (int(x) for x in text.split("/"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not I/N") from None
    if n < 1 or not 0 <= i < n:
        raise argparse.ArgumentTypeError(f"'{text}': need 0 <= I < N")
    return i, n


def in_shard(index, shard):
    """Whether the item of 0-based `index` belongs to shard (I, N)."""
    first, step = shard
    return index % step == first
