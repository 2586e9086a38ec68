// The C library's headers name a stubs list per ABI; Debian ships only the
// hard-float one.  It lists functions the C library lacks, none used here.
