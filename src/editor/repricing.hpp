#pragma once
// A stored part that the parts editor priced afresh as it opened: its price
// had been made with the previous markup of its type, and the editor showed
// (and, closed in edit mode, wrote) the price today's markup gives. A host
// tells such a line apart from the estimator's own changes.

#include <string>

#pragma GCC visibility push(default)

namespace belvane::editor {

struct PartRepricing {
  std::string itemId; // the record's ITEMID, as text
  std::string itemNo; // its item number
  std::string line;   // the part as the editor names it: `P100 "FRONT BUMPER BAR"`
  std::string from;   // the stored price with markup, as shown ("1,410.900")
  std::string to;     // the price with today's markup, as shown
};

} // namespace belvane::editor

#pragma GCC visibility pop
