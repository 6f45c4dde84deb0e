#pragma once
// The error numbers a database connection raises besides the data service's
// own (err::kDataService, 3709: the database cannot be opened, read or
// written), numbered as the errors a host's data access reports, so that
// callers can tell them apart.

namespace belvane::err {
inline constexpr long kNoSuchTable =
    -2147217865; // 0x80040E37: a table the text names does not exist
inline constexpr long kBadCommand = -2147217900; // 0x80040E14: the text cannot run: a syntax error,
                                                 // a missing column, or not one read-only statement
} // namespace belvane::err
