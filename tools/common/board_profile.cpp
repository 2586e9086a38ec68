#include "tools/common/board_profile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tools/common/hex_text.h"

namespace mipsmon {

namespace {

using nlohmann::json;

constexpr uint32_t kSegmentMask = 0xe0000000u, kKseg0 = 0x80000000u, kKseg1 = 0xa0000000u;
constexpr uint32_t kPhysical = 0x1fffffffu;
constexpr uint32_t kPage = 0x1000;  // the image's segments start on pages

[[noreturn]] void refuse(const std::string& field, const std::string& why) { throw BoardProfileError(field + ": " + why); }

// The object's keys must all be known: a misspelt one is an error, not a
// silently missing setting.
void only_keys(const json& o, const std::string& where, std::initializer_list<const char*> keys) {
  if (!o.is_object()) refuse(where.empty() ? "profile" : where, "must be an object");
  for (const auto& [k, v] : o.items()) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* known) { return k == known; }))
      refuse((where.empty() ? "" : where + ".") + k, "unknown field");
  }
}

// A 32-bit number: a JSON integer, or a string in hex (0x...) or decimal.
uint32_t number(const json& o, const std::string& field, const std::string& path) {
  if (!o.contains(field)) refuse(path, "missing");
  const json& v = o.at(field);
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > 0xffffffffu) refuse(path, "more than 32 bits");
    return static_cast<uint32_t>(v.get<uint64_t>());
  }
  if (!v.is_string()) refuse(path, "must be a number, or a string such as \"0x80000000\"");
  const std::string s = v.get<std::string>();
  const bool hexa = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hexa ? s.substr(2) : s;
  const char* allowed = hexa ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(allowed) != std::string::npos)
    refuse(path, "\"" + s + "\" is not a number");
  const uint64_t n = std::strtoull(digits.c_str(), nullptr, hexa ? 16 : 10);
  if (n > 0xffffffffu) refuse(path, "more than 32 bits");
  return static_cast<uint32_t>(n);
}

std::optional<uint32_t> optional_number(const json& o, const std::string& field, const std::string& path) {
  if (!o.contains(field) || o.at(field).is_null()) return std::nullopt;
  return number(o, field, path);
}

bool boolean(const json& o, const std::string& field, const std::string& path) {
  if (!o.contains(field)) refuse(path, "missing");
  if (!o.at(field).is_boolean()) refuse(path, "must be true or false");
  return o.at(field).get<bool>();
}

std::string text(const json& o, const std::string& field, bool required) {
  if (!o.contains(field)) {
    if (required) refuse(field, "missing");
    return "";
  }
  if (!o.at(field).is_string()) refuse(field, "must be a string");
  const std::string s = o.at(field).get<std::string>();
  if (s.size() > 200 || s.find_first_of("\n\r\"\\") != std::string::npos)
    refuse(field, "must be one line of at most 200 characters without quotes or backslashes");
  return s;
}

// A device register: in kseg1 (uncached), aligned to its width.
BoardRegister device_register(const json& o, const std::string& path, uint32_t width) {
  BoardRegister r{number(o, "address", path + ".address"), width};
  if ((r.address & kSegmentMask) != kKseg1) refuse(path + ".address", hex(r.address) + " is not in kseg1 (0xa0000000-0xbfffffff)");
  if (r.address % width != 0) refuse(path + ".address", hex(r.address) + " is not aligned to the width " + std::to_string(width));
  return r;
}

uint32_t width_of(const json& o, const std::string& path) {
  const uint32_t w = o.contains("width") ? number(o, "width", path + ".width") : 1;
  if (w != 1 && w != 2 && w != 4) refuse(path + ".width", "must be 1, 2 or 4 (bytes)");
  return w;
}

// A console: a plain port {address, width, status {address, width, mask,
// ready}}, or a 16550 {uart16550: base, stride, width}: THR at the base,
// LSR at base + 5 strides, ready when THRE (0x20) is set.
BoardConsole console(const json& o, const std::string& path) {
  only_keys(o, path, {"address", "width", "status", "uart16550", "stride"});
  BoardConsole c;
  const uint32_t width = width_of(o, path);
  if (o.contains("uart16550")) {
    if (o.contains("address") || o.contains("status")) refuse(path, "a uart16550 takes no address or status of its own");
    const uint32_t stride = o.contains("stride") ? number(o, "stride", path + ".stride") : 1;
    if (stride != 1 && stride != 2 && stride != 4 && stride != 8) refuse(path + ".stride", "must be 1, 2, 4 or 8 (bytes)");
    if (stride < width) refuse(path + ".stride", "smaller than the width");
    c.data = device_register(json{{"address", o.at("uart16550")}}, path + ".uart16550", width);
    c.status = BoardRegister{c.data.address + 5 * stride, width};
    c.mask = c.ready = 0x20;
    return c;
  }
  if (o.contains("stride")) refuse(path + ".stride", "only a uart16550 has a register stride");
  c.data = device_register(o, path, width);
  if (o.contains("status")) {
    const json& s = o.at("status");
    only_keys(s, path + ".status", {"address", "width", "mask", "ready"});
    c.status = device_register(s, path + ".status", width_of(s, path + ".status"));
    c.mask = number(s, "mask", path + ".status.mask");
    c.ready = number(s, "ready", path + ".status.ready");
    if (c.mask == 0) refuse(path + ".status.mask", "must have a bit set");
    if ((c.ready & ~c.mask) != 0) refuse(path + ".status.ready", "has bits outside the mask");
  }
  return c;
}

struct Span {
  uint32_t begin, size;
  std::string field;
};

// Devices must neither overlap each other nor lie in RAM's own window;
// the end's status word may be RAM the image leaves alone.
void check_places(const BoardProfile& p) {
  std::vector<Span> devices;
  auto add = [&](const BoardRegister& r, const std::string& field) { devices.push_back({r.address & kPhysical, r.width, field}); };
  add(p.console.data, "console");
  if (p.console.status) add(*p.console.status, "console.status");
  if (!p.error_is_console) {
    add(p.error.data, "error");
    if (p.error.status) add(*p.error.status, "error.status");
  }
  if (p.progress) add({*p.progress, 1}, "progress");
  for (const Span& d : devices)
    if (d.begin >= p.ram_base && d.begin - p.ram_base < p.ram_size)
      refuse(d.field, hex(d.begin) + " (physical) lies inside RAM");
  if (p.end_status) {
    const uint32_t at = *p.end_status & kPhysical;
    const uint32_t link = p.link & kPhysical;
    const bool below_image = at >= p.ram_base && at + 4 <= link;
    const bool harness_top = at >= p.ram_base + p.ram_size - BoardProfile::kHarnessBytes && at < p.ram_base + p.ram_size;
    if (at >= p.ram_base && at - p.ram_base < p.ram_size && !below_image && !harness_top)
      refuse("end.status", hex(*p.end_status) + " lies in RAM the image uses: below the link address or in the top " +
                               std::to_string(BoardProfile::kHarnessBytes) + " bytes of RAM only");
    if (!(at >= p.ram_base && at - p.ram_base < p.ram_size)) devices.push_back({at, 4, "end.status"});
  }
  for (size_t i = 0; i < devices.size(); ++i)
    for (size_t j = i + 1; j < devices.size(); ++j) {
      const Span &a = devices[i], &b = devices[j];
      if (a.begin < b.begin + b.size && b.begin < a.begin + a.size)
        refuse(b.field, hex(b.begin) + " (physical) overlaps " + a.field);
    }
}

void check_ram(BoardProfile& p, const json& ram) {
  only_keys(ram, "ram", {"base", "size", "repeats"});
  p.ram_base = number(ram, "base", "ram.base");
  p.ram_size = number(ram, "size", "ram.size");
  p.ram_repeats = ram.contains("repeats") && boolean(ram, "repeats", "ram.repeats");
  if (p.ram_size < 0x10000) refuse("ram.size", "less than 64 KiB: too small for any kolu image");
  if (p.ram_size % kPage != 0) refuse("ram.size", "not a multiple of 4 KiB");
  if (p.ram_base % kPage != 0) refuse("ram.base", "not a multiple of 4 KiB");
  if (uint64_t{p.ram_base} + p.ram_size > uint64_t{kPhysical} + 1)
    refuse("ram.size", "RAM reaches past physical 0x1fffffff, beyond kseg0 and kseg1");
  if (p.ram_repeats && ((p.ram_size & (p.ram_size - 1)) != 0 || p.ram_base % p.ram_size != 0))
    refuse("ram.repeats", "repeating RAM needs a power-of-two size and a base that is a multiple of it");
}

void check_link(BoardProfile& p) {
  const uint32_t seg = p.link & kSegmentMask;
  if (seg != kKseg0 && seg != kKseg1) refuse("link", hex(p.link) + " is not in kseg0 or kseg1");
  if (p.link % kPage != 0) refuse("link", hex(p.link) + " is not a multiple of 4 KiB");
  const uint32_t phys = p.link & kPhysical;
  if (phys < p.ram_base || phys - p.ram_base >= p.ram_size) refuse("link", hex(p.link) + " is not in RAM");
  if (p.reset) {
    const uint32_t reset = *p.reset & kPhysical;
    const bool same = reset == phys || (p.ram_repeats && (reset & (p.ram_size - 1)) == (phys & (p.ram_size - 1)));
    if ((*p.reset & kSegmentMask) != kKseg0 && (*p.reset & kSegmentMask) != kKseg1)
      refuse("reset", hex(*p.reset) + " is not in kseg0 or kseg1");
    if (!same)
      refuse("reset", hex(*p.reset) + " is not where the image starts (link " + hex(p.link) +
                          "), nor a repetition of it: leave reset out and start the core at the image's entry");
  }
}

void check_end(BoardProfile& p, const json& end) {
  only_keys(end, "end", {"status", "byte"});
  p.end_status = optional_number(end, "status", "end.status");
  p.end_byte = optional_number(end, "byte", "end.byte");
  if (!p.end_status && !p.end_byte) refuse("end", "needs a status address, an end byte, or both");
  if (p.end_status && ((*p.end_status & kSegmentMask) != kKseg1 || *p.end_status % 4 != 0))
    refuse("end.status", hex(*p.end_status) + " is not a word address in kseg1");
  if (p.end_byte && *p.end_byte > 0xff) refuse("end.byte", "more than a byte");
}

}  // namespace

bool BoardProfile::in_ram(uint32_t physical) const {
  if (physical >= ram_base && physical - ram_base < ram_size) return true;
  return false;
}

BoardProfile parse_board_profile(const std::string& text_in) {
  json j;
  try {
    j = json::parse(text_in);
  } catch (const json::exception& e) {
    throw BoardProfileError(std::string("not JSON: ") + e.what());
  }
  only_keys(j, "", {"name", "about", "byte_order", "ram", "link", "reset", "console", "error", "end", "progress", "count"});
  BoardProfile p;
  p.name = text(j, "name", true);
  if (p.name.empty() || p.name.size() > 40 || p.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
    refuse("name", "must be 1 to 40 of a-z, 0-9 and -");
  p.about = text(j, "about", false);
  const std::string order = text(j, "byte_order", true);
  p.little = order == "little" || order == "both";
  p.big = order == "big" || order == "both";
  if (!p.little && !p.big) refuse("byte_order", "must be \"little\", \"big\" or \"both\"");
  if (!j.contains("ram")) refuse("ram", "missing");
  check_ram(p, j.at("ram"));
  p.link = number(j, "link", "link");
  p.reset = optional_number(j, "reset", "reset");
  check_link(p);
  if (!j.contains("console")) refuse("console", "missing");
  p.console = console(j.at("console"), "console");
  p.error_is_console = !j.contains("error");
  p.error = p.error_is_console ? p.console : console(j.at("error"), "error");
  if (!j.contains("end")) refuse("end", "missing");
  check_end(p, j.at("end"));
  p.progress = optional_number(j, "progress", "progress");
  if (p.progress && (*p.progress & kSegmentMask) != kKseg1) refuse("progress", hex(*p.progress) + " is not in kseg1");
  p.count = boolean(j, "count", "count");
  check_places(p);
  return p;
}

namespace {

void define(std::string& out, const std::string& name, const std::string& value, const std::string& meaning) {
  out += "// " + meaning + "\n#define KOLU_PROFILE_" + name + " " + value + "\n";
}

void define_console(std::string& out, const char* prefix, const BoardConsole& c) {
  const std::string p = prefix;
  define(out, p + "_DATA", hex(c.data.address), "transmit register (kseg1)");
  define(out, p + "_WIDTH", std::to_string(c.data.width), "bytes per store to it");
  define(out, p + "_STATUS", c.status ? hex(c.status->address) : "0", "status register read before each byte; 0: none");
  define(out, p + "_STATUS_WIDTH", std::to_string(c.status ? c.status->width : 1), "bytes per status read");
  define(out, p + "_STATUS_MASK", hex(c.mask), "the status bits that tell");
  define(out, p + "_STATUS_READY", hex(c.ready), "their value when a byte may be written");
}

}  // namespace

std::string board_header(const BoardProfile& p) {
  std::string out = "// Written by kolu-board from the board profile \"" + p.name + "\"; do not edit.\n#pragma once\n\n";
  define(out, "NAME", "\"" + p.name + "\"", "the profile's name");
  define(out, "RAM_END", hex(p.ram_end()), "the end of RAM in the image's segment");
  define(out, "STACK_TOP", hex(p.stack_top()), "the stack pointer at entry (the harness's top 16 bytes and main's argument area above)");
  define(out, "LINK", hex(p.link), "the image's first byte and entry");
  define_console(out, "CONSOLE", p.console);
  define_console(out, "ERROR", p.error);
  define(out, "END_STATUS", p.end_status ? hex(*p.end_status) : "0", "the status is stored there as a word; 0: no such store");
  define(out, "END_BYTE", p.end_byte ? std::to_string(*p.end_byte) : "-1", "written to the console at the end; -1: none");
  define(out, "PROGRESS", p.progress ? hex(*p.progress) : "0", "a byte per drawing call; 0: none");
  define(out, "COUNT", p.count ? "1" : "0", "1: Count (CP0 register 9) exists");
  return out;
}

std::string board_linker_script(const BoardProfile& p) {
  return "/* Written by kolu-board from the board profile \"" + p.name + "\"; do not edit. */\n" +
         "KOLU_LINK = " + hex(p.link) + ";      /* the image's first byte and entry */\n" +
         "KOLU_STACK_TOP = " + hex(p.stack_top()) + "; /* the stack grows down from here */\n";
}

}  // namespace mipsmon
