#pragma once
// BELVANE_PROGRAMS marks what the project's own programs (the belvane tool
// and Belvane Quote) call in the shared library beyond the installed
// headers: the connections and the file replacement the catalogue tools
// write with, the settings store, the quote totals and a few text helpers.
// It is exported so that the programs link libbelvane rather than carrying a
// copy of it; its headers are not installed, so no host builds against it,
// and it may change in any release (the installed headers are the API).
#define BELVANE_PROGRAMS __attribute__((visibility("default")))
