#pragma once
// The quote item rules both editors' stores share: which records an editor
// shows, the removed-items list, and the all-or-nothing write-back.

#include "data/recordset.hpp"
#include "grid/flex_grid.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane::editor {

// A record an editor shows: its Tag is not "D" and its DELITEM is False (a
// Null in either hides it too).
bool IsShownItem(data::Recordset& items);

// The removed-items list of an edit session: an empty in-memory record set
// of one 32-bit field, ITEMID.
std::unique_ptr<data::Recordset> NewRemovedItemsList();
// Adds a stored item's id (as the grid holds it) to the list.
void AddRemovedItem(data::Recordset& removed, const std::string& id);
// The ids in the list, as texts.
std::vector<std::string> RemovedItemIds(const data::Recordset* removed);

// A text the record set's 32-bit ITEMID can hold.
bool IsItemId(const std::string& id);
// Moves to the record with that ITEMID; false (at the end) when none.
bool FindItemId(data::Recordset& items, const std::string& id);

// One field write of a planned write-back, with the grid column its value
// comes from (-1: from the session), so a refused value can be named.
struct FieldWrite {
  // The value is made in place from whatever a Value is made of.
  template <class V>
  FieldWrite(const char* f, V&& v, int c) : field(f), value(std::forward<V>(v)), column(c) {}
  const char* field;
  data::Value value;
  int column;
};

// What the write-back does for one record: write its fields (appending a
// new record when it has no id) or delete it.
struct PlannedRecord {
  enum class Kind { Write, Delete } kind = Kind::Write;
  int row = 0;
  std::string id;   // ITEMID as the grid holds it; "" for a new record
  int idColumn = 0; // the grid column holding the id
  std::string what; // names the record in a message, e.g. "R&R"
  std::vector<FieldWrite> writes;
};

// How a store names its grid's lines and columns in messages.
struct WriteBackWords {
  // The grid the plan was made from, and the noun its lines are named by
  // ("Labour item", "Part").
  const grid::FlexGrid* grid;
  const char* line;
  // The title of a grid column.
  std::function<const char*(int column)> columnTitle;
  // Advice of the store's own for a refused value, or "" for the general
  // advice; may be empty.
  std::function<std::string(const FieldWrite&)> advice;
  const char* source;
};

// Names a line of an editor's selected grid (item number in column 0,
// description in column 1) in a message: `Part P100 "FRONT BUMPER" in row 2`.
std::string DescribeLine(const grid::FlexGrid& grid, int row, std::string_view noun);

// The whole write-back of an editor, all or nothing. Every planned record is
// checked against the record set before anything is written: ids that are
// not ids, stored records that are gone (or were removed this session),
// fields the record set lacks and values it cannot hold raise an error
// naming the line and cell, and nothing has changed. Then the records this
// session appended before are dropped (the grid appends its new lines
// afresh; hidden "D" records and records without a Tag stay), the records of
// the lines removed (`removed`, the session's removed-items list) are
// deleted, and the plan's writes and deletions are made in order. Each value
// is converted to its field's type once, when it is checked.
void WriteBack(data::Recordset& items, std::vector<PlannedRecord> plan,
               const data::Recordset* removed, const WriteBackWords& words);

} // namespace belvane::editor
