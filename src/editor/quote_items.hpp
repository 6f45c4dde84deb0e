#pragma once
// The quote item rules both editors' stores share: which records an editor
// shows, the removed-items list, and the all-or-nothing write-back.

#include "data/recordset.hpp"
#include "editor/cell_numbers.hpp"
#include "editor/deletion_history.hpp"
#include "grid/flex_grid.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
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
// `idField` is the ITEMID field's index, for a caller finding many records
// that found it once.
bool FindItemId(data::Recordset& items, const std::string& id,
                std::optional<size_t> idField = std::nullopt);

// The number a cell shows when the quote keeps it: within the rule's range,
// or beyond it while it still shows what the cell's stored record holds in
// `field` (a credit part, a quantity beyond what can be typed). `id` is the
// ITEMID the grid keeps for the record; the record set's cursor stays.
std::optional<double> KeptCellNumber(std::string_view text, const NumberRule& rule,
                                     const data::Recordset* items, std::string_view id,
                                     const char* field);

// One field write of a planned write-back, with the grid column its value
// comes from (-1: from the session), so a refused value can be named. A
// number cell's write carries its rule: its value is the number the cell
// shows, kept when the rule's range holds it or when it still shows the
// stored value (a credit part, a quantity beyond what can be typed).
struct FieldWrite {
  // The value is made in place from whatever a Value is made of.
  template <class V>
  FieldWrite(const char* f, V&& v, int c) : field(f), value(std::forward<V>(v)), column(c) {}
  FieldWrite(const char* f, double number, int c, const NumberRule& r)
      : field(f), value(number), rule(&r), column(c) {}
  const char* field;
  data::Value value;
  const NumberRule* rule = nullptr;
  int column;
  // The field's index in the record set, found when the plan is checked.
  uint32_t index = 0;
};

// What the write-back does for one record: write its fields (appending a
// new record when it has no id) or delete it.
struct PlannedRecord {
  enum class Kind { Write, Delete } kind = Kind::Write;
  int row = 0;
  std::string id;        // ITEMID as the grid holds it; "" for a new record
  int idColumn = 0;      // the grid column holding the id
  const char* what = ""; // names the record in a message, e.g. "R&R"
  // Its own writes: a run of one of the plan's blocks.
  uint32_t block = 0;
  uint32_t firstWrite = 0;
  uint32_t writeCount = 0;
};

// The write-back of a whole grid, in the writer's order. The writes every
// written record gets alike (the session's quote number, the record's
// flags) are held once in `common`, checked once and made on each written
// record before its own. Each record's own writes follow one another in a
// block of many records' writes. The blocks are small enough for the heap
// to keep and give again: one block for a whole large quote would be
// mapped afresh from the system, page by page, on every save.
class WritePlan {
public:
  std::vector<FieldWrite> common;
  std::deque<PlannedRecord> records;

  void Delete(int row, std::string_view id, int idColumn, const char* what) {
    records.push_back({PlannedRecord::Kind::Delete, row, std::string(id), idColumn, what});
  }
  // Starts a record to write: the writes added next are its own.
  void Write(int row, std::string_view id, int idColumn, const char* what) {
    if (blocks_.empty()) NewBlock(0);
    records.push_back({PlannedRecord::Kind::Write, row, std::string(id), idColumn, what,
                       static_cast<uint32_t>(blocks_.size() - 1),
                       static_cast<uint32_t>(blocks_.back().size())});
  }
  // A write of the record started last, made from FieldWrite's arguments.
  template <class... A> void Add(A&&... a) {
    PlannedRecord& p = records.back();
    if (blocks_.back().size() == blocks_.back().capacity()) MoveToNewBlock(p);
    blocks_.back().emplace_back(std::forward<A>(a)...);
    ++p.writeCount;
  }
  std::span<FieldWrite> WritesOf(const PlannedRecord& p) {
    if (p.writeCount == 0) return {};
    return {blocks_[p.block].data() + p.firstWrite, p.writeCount};
  }
  std::span<const FieldWrite> WritesOf(const PlannedRecord& p) const {
    if (p.writeCount == 0) return {};
    return {blocks_[p.block].data() + p.firstWrite, p.writeCount};
  }

private:
  // 1,024 writes, 64 KB: well under the size the heap maps on its own.
  static constexpr size_t kBlockWrites = 1024;
  void NewBlock(size_t room) { blocks_.emplace_back().reserve(std::max(room, kBlockWrites)); }
  // The block is full: the record's run so far goes to a new one, so that a
  // record's writes stay in one run.
  void MoveToNewBlock(PlannedRecord& p) {
    std::vector<FieldWrite>& full = blocks_.back();
    NewBlock(2 * (p.writeCount + 1));
    std::vector<FieldWrite>& next = blocks_.back();
    const auto run = full.begin() + p.firstWrite;
    next.insert(next.end(), std::make_move_iterator(run), std::make_move_iterator(full.end()));
    full.erase(run, full.end());
    p.block = static_cast<uint32_t>(blocks_.size() - 1);
    p.firstWrite = 0;
  }
  std::deque<std::vector<FieldWrite>> blocks_;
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
//
// `appended`, an edit session's own, names the records its last write-back
// appended: they are dropped too, whatever has become of them since (a
// deduction's "D" tag, an id the host gave them when it stored the quote),
// so the grid's new lines are never stored twice; it then names the records
// this write-back appended.
void WriteBack(data::Recordset& items, WritePlan plan, const data::Recordset* removed,
               const WriteBackWords& words, std::vector<uint64_t>* appended = nullptr);

// After a write-back during the session, what the session knows of the
// stored records follows what was written: id cells of `grid`
// (`idColumns`) naming a record the write-back deleted are emptied, the
// removed-items list (all of it deleted now) is emptied, and the deleted
// lines remembered for Ctrl+Z forget those ids, so every later save stores
// every line.
void FollowWriteBack(grid::FlexGrid& grid, std::initializer_list<int> idColumns,
                     data::Recordset& items, data::Recordset* removed, DeletionHistory& history);

} // namespace belvane::editor
