/*
 * Holds an in-memory record set: field definitions with a case-insensitive name table, records
 * whose values live in shared row blocks, and a view of record indices that the cursor walks.
 * `records_` keeps every record ever added, including deleted ones, in stored order. `view_` lists
 * the live records that pass the filter, sorted, and `viewPos_` maps each stored index back to its
 * place in the view, or -1. `pos_` indexes `view_`. Edits snapshot the first original values and
 * set a status. A per-field integer index built on demand speeds up equality finds and is dropped
 * whenever the values it covers may change. Fields must be appended while the set is closed and
 * empty; Open then starts an empty view.
 */
#include "data/recordset.hpp"

#include "data/criteria.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace belvane::data {

namespace {

// Source name attached to every error raised in this file.
constexpr const char* kSource = "Belvane.Recordset";

// Raised whenever the cursor is before the first view position, past the last, or on a record that
// is no longer live.
[[noreturn]] void NoCurrentRecord() {
  throw Error(err::kNoCurrentRecord,
              "Either BOF or EOF is True, or the current record has been deleted. Requested "
              "operation requires a current record.",
              kSource);
}

// Full upper-case mapping; the keys kept in `upper_` are in this form, so every lookup compares
// against it.
std::string FoldName(std::string_view name) { return text::UCase(name); }

// Only these two types use the integer index in FindFirstEqual and Find.
bool IsIntegerType(DataType t) { return t == DataType::Integer || t == DataType::SmallInt; }

// Evaluates a parsed filter on one record. `leaf` numbers the comparisons
// in text order; every one is visited so the numbering stays in step. The
// recursion is as deep as the parentheses nest, which the parser bounds.
bool Evaluate(const CriteriaNode& node, const Value* values, const std::vector<size_t>& fieldOf,
              size_t& leaf) {
  // `fieldOf[leaf]` is the field that RebuildView resolved for the leaf-th comparison collected by
  // CollectLeaves, which visits the same nodes in the same order.
  if (node.kind == CriteriaNode::Kind::Compare) return Matches(node.cmp, values[fieldOf[leaf++]]);
  const bool isAnd = node.kind == CriteriaNode::Kind::And;
  // Starts at true for And and at false for Or, the value that leaves the combination unchanged.
  // There is no short-circuit, so later leaves keep their numbers: in "(A=1 AND B=2) OR C=3" the
  // three comparisons are always leaves 0, 1 and 2.
  bool result = isAnd;
  for (const CriteriaNode& child : node.children) {
    const bool r = Evaluate(child, values, fieldOf, leaf);
    result = isAnd ? result && r : result || r;
  }
  return result;
}

// Depth-first and left to right, the order Evaluate uses, so entry i of `out` pairs with leaf i.
void CollectLeaves(const CriteriaNode& node, std::vector<const Comparison*>& out) {
  if (node.kind == CriteriaNode::Kind::Compare) {
    out.push_back(&node.cmp);
    return;
  }
  for (const CriteriaNode& child : node.children)
    CollectLeaves(child, out);
}

// `from` moved `skip` records in the search direction, held within
// [-1, n] so that a huge skip count lands past the end instead of
// overflowing.
long SkipFrom(long from, long skip, SearchDirection direction, long n) {
  // For example, with n = 10, from 5 and skip 3, forward gives 8 and backward gives 2. From 0 with
  // skip -4 forward gives -4, clamped to -1.
  long moved = 0;
  const bool overflow = direction == adSearchForward ? __builtin_add_overflow(from, skip, &moved)
                                                     : __builtin_sub_overflow(from, skip, &moved);
  if (overflow) {
    // The true sum would move upward when forward with a positive skip or backward with a negative
    // one, so it ends past the end; otherwise it ends before the start.
    const bool up = (direction == adSearchForward) == (skip > 0);
    return up ? n : -1;
  }
  return std::clamp(moved, -1L, n);
}

// One parsed sort clause: a field index and whether it sorts in descending order.
struct SortKey {
  size_t field;
  bool descending;
};

} // namespace

// --- FieldCollection ------------------------------------------------------

namespace {

// Only a to z change, so bytes of 0x80 and above, such as those in UTF-8 sequences, pass through
// untouched.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// A hash of the name with ASCII letters folded, from its length and three
// of its bytes: cheap for the short names record sets have, and the table
// sorts out the few names it does not tell apart.
uint32_t NameHash(std::string_view name) {
  // Append rejects empty names, so only a lookup can ask for this.
  if (name.empty()) return 0;
  auto at = [&name](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(FoldAscii(name[i])));
  };
  // Length, first, last and middle byte are mixed. "NAME" and "NOME" share all four, so they
  // collide, and linear probing in the table separates them.
  uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
  h ^= at(0) << 16 ^ at(name.size() - 1) << 8 ^ at(name.size() / 2);
  h *= 0x85EBCA6Bu;
  return h ^ (h >> 15);
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

} // namespace

// The name is kept twice: `upper_` holds its folded form at the same index as its definition in
// `defs_`. The duplicate check is case-insensitive, so "Qty" and "QTY" cannot both exist.
void FieldCollection::Append(std::string name, DataType type, long definedSize, long attributes) {
  if (owner_.open_ || !owner_.records_.empty())
    throw Error(3219,
                "Operation is not allowed in this context: fields can be appended only "
                "to a closed, empty record set",
                kSource);
  if (name.empty()) throw Error(err::kBadArguments, "A field needs a name", kSource);
  std::string key = FoldName(name);
  if (IndexOf(key))
    throw Error(err::kBadArguments, "The record set already has a field \"" + name + "\"", kSource);
  upper_.push_back(std::move(key));
  defs_.push_back(FieldDef{std::move(name), type, definedSize, attributes});
  // Keep the table at most half full.
  if (slots_.size() < 2 * defs_.size()) {
    size_t size = 8;
    while (size < 2 * defs_.size())
      size *= 2;
    slots_.assign(size, -1);
    // Reinserts every field except the new one, which the code below places whether or not a
    // rebuild happened.
    for (size_t i = 0; i + 1 < defs_.size(); ++i) {
      size_t slot = NameHash(upper_[i]) & (size - 1);
      while (slots_[slot] >= 0)
        slot = (slot + 1) & (size - 1);
      slots_[slot] = static_cast<int32_t>(i);
    }
  }
  size_t slot = NameHash(upper_.back()) & (slots_.size() - 1);
  while (slots_[slot] >= 0)
    slot = (slot + 1) & (slots_.size() - 1);
  slots_[slot] = static_cast<int32_t>(defs_.size() - 1);
}

// Probes from the hash until an empty slot. With `foldAscii`, each byte of `name` is folded as it
// is compared with the stored upper form. Otherwise `name` must already be folded. NameHash folds
// ASCII letters itself, so an unfolded ASCII name starts at the same slot as its stored key.
std::optional<size_t> FieldCollection::Lookup(std::string_view name, bool foldAscii) const {
  if (slots_.empty()) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = NameHash(name) & mask; slots_[slot] >= 0; slot = (slot + 1) & mask) {
    const auto index = static_cast<size_t>(slots_[slot]);
    const std::string& upper = upper_[index];
    if (upper.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = (foldAscii ? FoldAscii(name[i]) : name[i]) == upper[i];
    if (same) return index;
  }
  return std::nullopt;
}

// Also serves as a bare bounds check in Fields(size_t) and RecordWriter::Set, which discard its
// result.
const FieldDef& FieldCollection::Item(size_t index) const {
  if (index >= defs_.size())
    throw Error(err::kItemNotFound,
                "Item cannot be found in the collection corresponding to the requested name or "
                "ordinal: field " +
                    std::to_string(index),
                kSource);
  return defs_[index];
}

std::optional<size_t> FieldCollection::IndexOf(std::string_view name) const {
  // Field names are ASCII words as a rule: their letters fold as they are
  // compared. Anything else takes the full case mapping first.
  if (IsAscii(name)) return Lookup(name, true);
  return Lookup(FoldName(name), false);
}

// --- Field ----------------------------------------------------------------

const std::string& Field::Name() const { return rs_->fields_.defs_[index_].name; }
DataType Field::Type() const { return rs_->fields_.defs_[index_].type; }
// Reads through Current(), so it throws at BOF or EOF or on a deleted record.
const Value& Field::Value() const { return rs_->Current().values[index_]; }
void Field::SetValue(const data::Value& v) { rs_->WriteField(index_, v); }

// A modified record has a snapshot taken at its first change. A new record has no earlier value,
// so it reports Null. An unchanged record's current value is its original.
Value Field::OriginalValue() const {
  const auto& rec = rs_->Current();
  if (rec.original) return (*rec.original)[index_];
  if (rec.status == RecordStatus::New) return data::Value();
  return rec.values[index_];
}

// --- Recordset ------------------------------------------------------------

Recordset::Recordset() : fields_(*this) {}

void Recordset::RequireOpen() const {
  if (!open_)
    throw Error(err::kClosed, "Operation is not allowed when the object is closed.", kSource);
}

size_t Recordset::RequireField(std::string_view name) const {
  auto idx = fields_.IndexOf(name);
  if (!idx)
    throw Error(err::kItemNotFound,
                "Item cannot be found in the collection corresponding to the requested name or "
                "ordinal: field \"" +
                    std::string(name) + "\"",
                kSource);
  return *idx;
}

// `pos_` indexes `view_`, which yields a stored index. A record deleted after the view was built
// stays in the view but is no longer live, so it raises the same error as a position off either
// end.
Recordset::Record& Recordset::Current() {
  RequireOpen();
  if (pos_ < 0 || pos_ >= static_cast<long>(view_.size())) NoCurrentRecord();
  Record& rec = records_[view_[static_cast<size_t>(pos_)]];
  if (!rec.Live()) NoCurrentRecord();
  return rec;
}

// Reuses the non-const version, which only reads.
const Recordset::Record& Recordset::Current() const {
  return const_cast<Recordset*>(this)->Current();
}

Field Recordset::Fields(std::string_view name) {
  RequireOpen();
  return Field(*this, RequireField(name));
}

Field Recordset::Fields(size_t index) {
  RequireOpen();
  // Bounds check only; the definition itself is not needed.
  fields_.Item(index);
  return Field(*this, index);
}

const Value& Recordset::Collect(std::string_view name) const {
  RequireOpen();
  size_t f = RequireField(name);
  return Current().values[f];
}

void Recordset::Collect(std::string_view name, const Value& v) {
  RequireOpen();
  WriteField(RequireField(name), v);
}

void Recordset::WriteField(size_t field, const Value& v) { WriteRecordField(Current(), field, v); }

// Binds the writer to the stored index of the current record, so its writes keep reaching that
// record after the cursor moves.
Recordset::RecordWriter Recordset::CurrentWriter() {
  Current();
  return RecordWriter(*this, view_[static_cast<size_t>(pos_)]);
}

void Recordset::RecordWriter::Set(size_t field, const data::Value& v) {
  rs_->fields_.Item(field);
  rs_->WriteRecordField(rs_->records_[record_], field, v);
}

// Converts to the field's type and prefixes conversion errors with the field's name and type. Only
// the first change to an Unchanged record snapshots its values and marks it Modified. New and
// Modified records keep their status and any earlier snapshot.
void Recordset::WriteRecordField(Record& rec, size_t field, const Value& v) {
  const FieldDef& def = fields_.defs_[field];
  // A value of the field's own type is compared and copied as it is.
  const bool asItIs = v.IsNull() || HoldsType(v, def.type);
  Value converted;
  if (!asItIs) {
    try {
      converted = v.ConvertTo(def.type);
    } catch (const Error& e) {
      throw Error(e.Number(),
                  "Field \"" + def.name + "\" (" + DataTypeName(def.type) + "): " + e.Description(),
                  kSource);
    }
  }
  const Value& wanted = asItIs ? v : converted;
  // Writing an equal value changes nothing: no snapshot is taken and the status stays.
  if (rec.values[field] == wanted) return;
  if (rec.status == RecordStatus::Unchanged) {
    // `values` points into a row block; all Count() values are copied, so the snapshot is
    // independent of later writes.
    rec.original = std::make_unique<std::vector<Value>>(rec.values, rec.values + fields_.Count());
    rec.status = RecordStatus::Modified;
  }
  if (asItIs)
    rec.values[field] = v;
  else
    rec.values[field] = std::move(converted);
  // The integer index for this field may now be stale; the other fields' indexes stay.
  if (!index_.empty()) index_.erase(field);
}

// Field definitions survive, while records, sort and filter start empty. RebuildView on an empty
// set leaves BOF and EOF both true.
void Recordset::Open() {
  if (open_)
    throw Error(err::kOpenAlready, "Operation is not allowed when the object is open.", kSource);
  open_ = true;
  records_.clear();
  rows_.clear();
  index_.clear();
  sort_.clear();
  filter_.clear();
  RebuildView();
}

// Sort and filter texts are kept here; the next Open clears them.
void Recordset::Close() {
  RequireOpen();
  open_ = false;
  records_.clear();
  rows_.clear();
  view_.clear();
  viewPos_.clear();
  index_.clear();
  pos_ = -1;
  liveInView_ = 0;
}

// Counts the live records in the view; Delete lowers it without rebuilding the view.
long Recordset::RecordCount() const {
  RequireOpen();
  return liveInView_;
}

// True past the last position, or whenever no live record is in view, wherever `pos_` stands.
bool Recordset::Eof() const {
  RequireOpen();
  return pos_ >= static_cast<long>(view_.size()) || liveInView_ == 0;
}

bool Recordset::Bof() const {
  RequireOpen();
  return pos_ < 0 || liveInView_ == 0;
}

// Steps over records deleted since the view was built, stopping at `view_.size()`, the EOF
// position.
void Recordset::SkipForward() {
  while (pos_ < static_cast<long>(view_.size()) &&
         !records_[view_[static_cast<size_t>(pos_)]].Live())
    ++pos_;
}

// Same as SkipForward going down, stopping at -1, the BOF position.
void Recordset::SkipBackward() {
  while (pos_ >= 0 && !records_[view_[static_cast<size_t>(pos_)]].Live())
    --pos_;
}

void Recordset::MoveFirst() {
  RequireOpen();
  pos_ = 0;
  SkipForward();
}

void Recordset::MoveLast() {
  RequireOpen();
  pos_ = static_cast<long>(view_.size()) - 1;
  SkipBackward();
  // With no live record in a non-empty view, SkipBackward reaches -1; the cursor is moved to the
  // EOF position instead. An empty view keeps -1.
  if (pos_ < 0 && !view_.empty()) pos_ = static_cast<long>(view_.size());
}

// Stepping off the last live record lands on `view_.size()`, so Eof() turns true.
void Recordset::MoveNext() {
  RequireOpen();
  if (Eof()) NoCurrentRecord();
  ++pos_;
  SkipForward();
}

void Recordset::MovePrevious() {
  RequireOpen();
  if (Bof()) NoCurrentRecord();
  --pos_;
  SkipBackward();
}

// The new record goes at the end of both `records_` and `view_`, whatever the sort or filter,
// until the view is next rebuilt. Its values are default-constructed by NewRow, and the cursor
// moves onto it.
void Recordset::AddNew() {
  RequireOpen();
  Record rec;
  rec.serial = ++lastSerial_;
  rec.values = NewRow();
  rec.status = RecordStatus::New;
  records_.push_back(std::move(rec));
  viewPos_.push_back(static_cast<int64_t>(view_.size()));
  view_.push_back(static_cast<uint32_t>(records_.size() - 1));
  ++liveInView_;
  pos_ = static_cast<long>(view_.size()) - 1;
}

// Rows to come go into the last block while it has room; a new block has
// room for many.
Value* Recordset::NewRow() {
  // A block reserves room for 256 rows, and the resize below stays within that room, so Value
  // pointers already handed to records never move. With 3 fields a block holds 768 values, and the
  // 257th row opens a new block. The room left in a block from AppendLoadedRows or ReserveRecords
  // is used first.
  constexpr size_t kRowsPerBlock = 256;
  const size_t n = fields_.Count();
  if (rows_.empty() || rows_.back().capacity() - rows_.back().size() < n) {
    std::vector<Value> block;
    block.reserve(n * kRowsPerBlock);
    rows_.push_back(std::move(block));
  }
  std::vector<Value>& block = rows_.back();
  block.resize(block.size() + n); // within its room: nothing moves
  return block.data() + block.size() - n;
}

namespace {

// Converts a loaded record's values to their fields' types. A value of the
// field's own type (what a store reads, nearly always) is kept as it is: no
// copy of its text. `held`, one per field, is the type last found to need
// no change, for a run of records of the same types (or null); `types`, the
// fields' types when the caller has them at hand (or null).
void ConvertLoaded(const FieldCollection& fields, Value* values, ValueType* held,
                   const DataType* types = nullptr) {
  // `held` lets a run of records skip every check. For example, once a Long value in an Integer
  // field passes HoldsType, later Long values in that field are skipped at once. It starts as
  // Null, which matches only null values, and those are skipped anyway.
  for (size_t i = 0; i < fields.Count(); ++i) {
    Value& v = values[i];
    if (held && v.Type() == held[i]) continue;
    const DataType type = types ? types[i] : fields.Item(i).type;
    if (type == DataType::Variant || v.IsNull()) continue;
    if (HoldsType(v, type)) {
      if (held) held[i] = v.Type();
      continue;
    }
    // A store reads every whole number as 32 bits: one that fits a 16-bit
    // field is narrowed as it stands, without the checks a text needs.
    if (type == DataType::SmallInt && v.Type() == ValueType::Long) {
      const int32_t n = v.ToInt32();
      if (n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max()) {
        v = Value(static_cast<int16_t>(n));
        continue;
      }
    }
    // Everything else, including SmallInt values outside 16 bits, goes through the store
    // conversion, which may throw.
    v = v.ConvertStoredTo(type);
  }
}

} // namespace

// Appended to the end of the view without filtering or sorting. The cursor moves onto it only when
// this is the first live record and the cursor was at the EOF position; after Open, pos_ 0 with a
// one-record view gives 0 >= 0, so it lands on record 0.
void Recordset::AddLoadedRecord(Value* values) {
  Record& rec = records_.emplace_back();
  rec.serial = ++lastSerial_;
  rec.values = values;
  viewPos_.push_back(static_cast<int64_t>(view_.size()));
  view_.push_back(static_cast<uint32_t>(records_.size() - 1));
  ++liveInView_;
  if (pos_ >= static_cast<long>(view_.size()) - 1 && liveInView_ == 1) pos_ = 0;
}

// The values are moved into a new row, so the caller's vector is emptied. The whole integer index
// is dropped because it does not list the new record.
void Recordset::AppendLoaded(std::vector<Value> values) {
  RequireOpen();
  if (values.size() != fields_.Count())
    throw Error(err::kBadArguments,
                "A loaded record has " + std::to_string(values.size()) + " values for " +
                    std::to_string(fields_.Count()) + " fields",
                kSource);
  Value* row = NewRow();
  std::move(values.begin(), values.end(), row);
  ConvertLoaded(fields_, row, nullptr);
  AddLoadedRecord(row);
  if (!index_.empty()) index_.clear();
}

// `cells` holds the records one after another, n values each. An empty vector returns before the
// field count is checked. The vector itself becomes a row block, so its values never move while
// records point into them.
void Recordset::AppendLoadedRows(std::vector<Value> cells) {
  RequireOpen();
  const size_t n = fields_.Count();
  if (cells.empty()) return;
  if (n == 0 || cells.size() % n != 0)
    throw Error(err::kBadArguments,
                std::to_string(cells.size()) + " values do not make whole records of " +
                    std::to_string(n) + " fields",
                kSource);
  // Grows to at least twice the current capacity, so repeated small loads do not reallocate every
  // time.
  if (const size_t needed = records_.size() + cells.size() / n; needed > records_.capacity())
    records_.reserve(std::max(needed, 2 * records_.capacity()));
  // The block is kept as it stands; rows added later may take its room
  // after the last record.
  rows_.push_back(std::move(cells));
  std::vector<Value>& block = rows_.back();
  // Shared by every row of the load, so a column whose values already have the right type is
  // checked once.
  std::vector<ValueType> held(n, ValueType::Null);
  std::vector<DataType> types(n);
  for (size_t i = 0; i < n; ++i)
    types[i] = fields_.defs_[i].type;
  for (size_t at = 0; at < block.size(); at += n) {
    ConvertLoaded(fields_, block.data() + at, held.data(), types.data());
    AddLoadedRecord(block.data() + at);
  }
  if (!index_.empty()) index_.clear();
}

// Reserves room for records, view and view positions for `count` records in all, not `count` more.
void Recordset::ReserveRecords(size_t count) {
  records_.reserve(count);
  view_.reserve(count);
  viewPos_.reserve(count);
  // Room for the values of the records to come, in one block.
  const size_t more = count > records_.size() ? count - records_.size() : 0;
  const size_t n = fields_.Count();
  // Reserves room for exactly the remaining rows, for example 400 values for 100 more records of 4
  // fields, which NewRow then fills. At most one record to come, or no fields, reserves nothing.
  if (more > 1 && n > 0 &&
      (rows_.empty() || rows_.back().capacity() - rows_.back().size() < more * n)) {
    std::vector<Value> block;
    block.reserve(more * n);
    rows_.push_back(std::move(block));
  }
}

// The record stays in `records_` and `view_` and is only marked; the cursor stays on it, so
// Current() fails until the cursor moves. A New record becomes Discarded, which StoredOriginal
// reports as having no original.
void Recordset::Delete(AffectEnum affect) {
  if (affect != adAffectCurrent)
    throw Error(err::kBadArguments, "Only the current record can be deleted", kSource);
  Record& rec = Current();
  rec.status = rec.status == RecordStatus::New ? RecordStatus::Discarded : RecordStatus::Deleted;
  --liveInView_;
}

// Writes already take effect in WriteRecordField, so only the open state is checked.
void Recordset::Update() const { RequireOpen(); }

RecordStatus Recordset::Status() const { return Current().status; }

void Recordset::FindFirstEqual(std::string_view field, int32_t key) {
  RequireOpen();
  FindFirstEqual(RequireField(field), key);
}

// Fields of other types fall back to a text find from the first record, for example "Qty = 42". An
// integer miss leaves the cursor at EOF.
void Recordset::FindFirstEqual(size_t field, int32_t key) {
  RequireOpen();
  const FieldDef& def = fields_.Item(field);
  if (!IsIntegerType(def.type)) {
    Find(def.name + " = " + std::to_string(key), 0, adSearchForward, adBookmarkFirst);
    return;
  }
  if (!FindWithIndex(field, key, 0, adSearchForward)) pos_ = static_cast<long>(view_.size());
}

// Takes a single comparison. Current as the start needs a view position but not a live record. A
// miss leaves the cursor at `n` going forward or at -1 going backward.
void Recordset::Find(std::string_view criteria, long skipRecords, SearchDirection direction,
                     BookmarkEnum start) {
  RequireOpen();
  Comparison cmp = ParseComparison(criteria);
  size_t field = RequireField(cmp.field);
  long from = 0;
  const long n = static_cast<long>(view_.size());
  switch (start) {
  case adBookmarkFirst:
    from = 0;
    break;
  case adBookmarkLast:
    from = n - 1;
    break;
  case adBookmarkCurrent:
    if (pos_ < 0 || pos_ >= n) NoCurrentRecord();
    from = pos_;
    break;
  }
  from = SkipFrom(from, skipRecords, direction, n);

  // Equality with a number on an integer field uses the index instead of scanning.
  if (cmp.op == CompareOp::Eq && IsIntegerType(fields_.defs_[field].type) && cmp.value.IsNumber()) {
    const double key = cmp.value.ToDouble();
    // A key beyond 32 bits or with a fraction matches no integer: the scan
    // below finds nothing, as it should.
    if (key >= INT32_MIN && key <= INT32_MAX && key == std::trunc(key)) {
      if (!FindWithIndex(field, static_cast<int32_t>(key), from, direction))
        pos_ = direction == adSearchForward ? n : -1;
      return;
    }
  }
  if (direction == adSearchForward) {
    // SkipFrom may return -1 or `n`, so the start is pulled back into the view before the scan.
    for (long i = std::max(from, 0L); i < n; ++i) {
      const Record& rec = records_[view_[static_cast<size_t>(i)]];
      if (rec.Live() && Matches(cmp, rec.values[field])) {
        pos_ = i;
        return;
      }
    }
    pos_ = n;
  } else {
    for (long i = std::min(from, n - 1); i >= 0; --i) {
      const Record& rec = records_[view_[static_cast<size_t>(i)]];
      if (rec.Live() && Matches(cmp, rec.values[field])) {
        pos_ = i;
        return;
      }
    }
    pos_ = -1;
  }
}

// The index maps each int32 value to the stored indices holding it, nulls left out. It is built
// over every record, live or not, on first use for the field, and live state and view position are
// checked only at lookup. It picks the nearest view position at or after `from` going forward, or
// at or before it going backward: with hits at 2, 5 and 9 and from 4, forward gives 5 and backward
// gives 2.
bool Recordset::FindWithIndex(size_t field, int32_t key, long from, SearchDirection direction) {
  auto it = index_.find(field);
  if (it == index_.end()) {
    auto& idx = index_[field];
    for (size_t r = 0; r < records_.size(); ++r) {
      const Value& v = records_[r].values[field];
      if (!v.IsNull()) idx[v.ToInt32()].push_back(static_cast<uint32_t>(r));
    }
    it = index_.find(field);
  }
  auto hit = it->second.find(key);
  if (hit == it->second.end()) return false;
  long best = -1;
  for (uint32_t r : hit->second) {
    if (!records_[r].Live()) continue;
    long vp = static_cast<long>(viewPos_[r]);
    if (vp < 0) continue;
    if (direction == adSearchForward) {
      if (vp >= from && (best < 0 || vp < best)) best = vp;
    } else {
      if (vp <= from && vp > best) best = vp;
    }
  }
  if (best < 0) return false;
  pos_ = best;
  return true;
}

// Accepts comma-separated field names, each optionally in brackets and optionally followed by ASC
// or DESC after its last space, for example "Name DESC, [Qty]". Any error throws before `sort_`
// changes. Only the text is stored; RebuildView parses it again.
void Recordset::SetSort(std::string_view sortText) {
  RequireOpen();
  // Validate before changing anything.
  std::vector<SortKey> keys;
  std::string_view rest = sortText;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string part = text::Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (part.empty()) {
      // A blank text means no sort. An empty piece before another piece, as in ",A", is rejected.
      if (comma == std::string_view::npos && keys.empty()) break;
      throw Error(err::kBadArguments, "Malformed sort \"" + std::string(sortText) + "\"", kSource);
    }
    bool desc = false;
    size_t sp = part.find_last_of(' ');
    if (sp != std::string::npos) {
      std::string dir = text::UCase(text::Trim(part.substr(sp + 1)));
      if (dir == "DESC" || dir == "ASC") {
        desc = dir == "DESC";
        part = text::Trim(part.substr(0, sp));
      } else {
        throw Error(err::kBadArguments,
                    "Malformed sort \"" + std::string(sortText) + "\": expected ASC or DESC",
                    kSource);
      }
    }
    // "[]" alone is kept as it is, since there is no name inside it.
    if (part.size() > 2 && part.front() == '[' && part.back() == ']')
      part = part.substr(1, part.size() - 2);
    keys.push_back(SortKey{RequireField(part), desc});
  }
  sort_ = std::string(sortText);
  RebuildView();
}

// A blank text or "0" clears the filter. Otherwise every field named in the criteria must exist
// before the text is stored.
void Recordset::SetFilter(std::string_view criteria) {
  RequireOpen();
  if (!text::Trim(criteria).empty() && text::Trim(criteria) != "0") {
    const CriteriaNode tree = ParseCriteria(criteria);
    std::vector<const Comparison*> leaves;
    CollectLeaves(tree, leaves);
    for (auto* c : leaves)
      RequireField(c->field);
    filter_ = std::string(criteria);
  } else {
    filter_.clear();
  }
  RebuildView();
}

// Builds the view from live records that pass the filter, in stored order, then sorts it. Records
// left out get view position -1, and the cursor returns to the first position.
void Recordset::RebuildView() {
  view_.clear();
  std::optional<CriteriaNode> tree;
  std::vector<size_t> fieldOf;
  if (!filter_.empty()) {
    tree = ParseCriteria(filter_);
    std::vector<const Comparison*> leaves;
    CollectLeaves(*tree, leaves);
    for (auto* c : leaves)
      fieldOf.push_back(RequireField(c->field));
  }
  for (size_t r = 0; r < records_.size(); ++r) {
    if (!records_[r].Live()) continue;
    if (tree) {
      size_t leaf = 0;
      if (!Evaluate(*tree, records_[r].values, fieldOf, leaf)) continue;
    }
    view_.push_back(static_cast<uint32_t>(r));
  }
  if (!sort_.empty()) {
    std::vector<SortKey> keys;
    std::string_view rest = sort_;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string part = text::Trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      // Empty pieces are skipped, and any direction word other than DESC counts as ascending;
      // SetSort has already rejected malformed text.
      if (part.empty()) continue;
      bool desc = false;
      size_t sp = part.find_last_of(' ');
      if (sp != std::string::npos) {
        desc = text::UCase(text::Trim(part.substr(sp + 1))) == "DESC";
        part = text::Trim(part.substr(0, sp));
      }
      if (part.size() > 2 && part.front() == '[' && part.back() == ']')
        part = part.substr(1, part.size() - 2);
      keys.push_back(SortKey{RequireField(part), desc});
    }
    // Texts are compared in upper case: an ASCII text (nearly every one) by
    // folding its letters as it is compared, any other by its UCase form,
    // made once. Folding ASCII letters again changes nothing in a UCase
    // form, so the two kinds compare with each other as their UCase forms do.
    std::vector<std::vector<std::string_view>> keyText(keys.size());
    std::vector<std::string> upper;
    upper.reserve(keys.size() * view_.size()); // no move: the views stay valid
    for (size_t k = 0; k < keys.size(); ++k) {
      keyText[k].resize(records_.size());
      for (uint32_t r : view_) {
        const std::string* t = records_[r].values[keys[k].field].TextIf();
        if (!t) continue;
        // Indexed by stored record. Values that are not text keep an empty view and are compared
        // with CompareValues.
        keyText[k][r] = IsAscii(*t) ? std::string_view(*t) : upper.emplace_back(text::UCase(*t));
      }
    }
    // Bytes are compared as unsigned after ASCII folding, so non-ASCII bytes sort after ASCII; a
    // prefix comes first. "abc" < "ABD" because C < D, and "AB" < "abc" by length.
    auto compareTexts = [](std::string_view x, std::string_view y) {
      const size_t n = std::min(x.size(), y.size());
      for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(FoldAscii(x[i]));
        const auto b = static_cast<unsigned char>(FoldAscii(y[i]));
        if (a != b) return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
      }
      return std::weak_ordering(x.size() <=> y.size());
    };
    // The first key that differs decides, reversed when descending. A text against a non-text
    // value goes to CompareValues.
    auto before = [&](uint32_t a, uint32_t b) {
      for (size_t k = 0; k < keys.size(); ++k) {
        const Value& x = records_[a].values[keys[k].field];
        const Value& y = records_[b].values[keys[k].field];
        const std::weak_ordering c = x.TextIf() && y.TextIf()
                                         ? compareTexts(keyText[k][a], keyText[k][b])
                                         : CompareValues(x, y);
        if (c != 0) return keys[k].descending ? c > 0 : c < 0;
      }
      return false;
    };
    // Records stored in the order asked for (a quote sorted when it was
    // last closed) stay as they are, which is what a stable sort gives.
    if (!std::is_sorted(view_.begin(), view_.end(), before))
      std::stable_sort(view_.begin(), view_.end(), before);
  }
  // The inverse of `view_`; FindWithIndex and MoveToStored rely on it.
  viewPos_.assign(records_.size(), -1);
  for (size_t i = 0; i < view_.size(); ++i)
    viewPos_[view_[i]] = static_cast<int64_t>(i);
  liveInView_ = static_cast<long>(view_.size());
  pos_ = view_.empty() ? -1 : 0;
  if (view_.empty()) pos_ = 0; // BOF and EOF both true on an empty record set
}

// The Stored accessors address `records_` directly by stored index, ignoring view and cursor, and
// include deleted records.
RecordStatus Recordset::StoredStatus(size_t record) const {
  if (record >= records_.size()) throw Error(err::kSubscript, "Subscript out of range", kSource);
  return records_[record].status;
}

uint64_t Recordset::StoredSerial(size_t record) const {
  if (record >= records_.size()) throw Error(err::kSubscript, "Subscript out of range", kSource);
  return records_[record].serial;
}

// A linear scan. Serials keep identifying a record after AcceptChanges renumbers the stored
// indices.
std::optional<size_t> Recordset::StoredOfSerial(uint64_t serial) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].serial == serial) return i;
  return std::nullopt;
}

const Value& Recordset::StoredValue(size_t record, size_t field) const {
  if (record >= records_.size() || field >= fields_.Count())
    throw Error(err::kSubscript, "Subscript out of range", kSource);
  return records_[record].values[field];
}

// A record with no snapshot that is New or Discarded had no earlier value, so it reports Null.
Value Recordset::StoredOriginal(size_t record, size_t field) const {
  if (record >= records_.size() || field >= fields_.Count())
    throw Error(err::kSubscript, "Subscript out of range", kSource);
  const Record& rec = records_[record];
  if (rec.original) return (*rec.original)[field];
  if (rec.status == RecordStatus::New || rec.status == RecordStatus::Discarded) return Value();
  return rec.values[field];
}

// Unlike WriteRecordField, this takes no snapshot and leaves the status as it is; conversion
// errors pass through without the field prefix.
void Recordset::StoredAssign(size_t record, size_t field, const Value& v) {
  if (record >= records_.size() || field >= fields_.Count())
    throw Error(err::kSubscript, "Subscript out of range", kSource);
  records_[record].values[field] = v.ConvertTo(fields_.defs_[field].type);
  index_.erase(field);
}

size_t Recordset::CurrentStored() const {
  Current();
  return view_[static_cast<size_t>(pos_)];
}

// On false the cursor stays where it was; a record that is filtered out or deleted has no view
// position.
bool Recordset::MoveToStored(size_t record) {
  RequireOpen();
  if (record >= records_.size() || !records_[record].Live() || viewPos_[record] < 0) return false;
  pos_ = static_cast<long>(viewPos_[record]);
  return true;
}

// Removes records that are no longer live, so stored indices shift while serials stay the same.
// The integer index is dropped because it holds stored indices, and the rebuilt view puts the
// cursor on the first record.
void Recordset::AcceptChanges() {
  RequireOpen();
  std::vector<Record> kept;
  kept.reserve(records_.size());
  for (auto& rec : records_) {
    if (!rec.Live()) continue;
    rec.status = RecordStatus::Unchanged;
    rec.original.reset();
    kept.push_back(std::move(rec));
  }
  records_ = std::move(kept);
  index_.clear();
  RebuildView();
}

} // namespace belvane::data
