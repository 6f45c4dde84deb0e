#include "editor/quote_items.hpp"

#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <charconv>

namespace belvane::editor {

bool IsShownItem(data::Recordset& items) {
  const data::Value& tag = items.Collect("Tag");
  const data::Value& deleted = items.Collect("DELITEM");
  return !tag.IsNull() && !deleted.IsNull() && tag.ToText() != "D" && !deleted.ToBool();
}

std::unique_ptr<data::Recordset> NewRemovedItemsList() {
  auto list = std::make_unique<data::Recordset>();
  list->Fields().Append("ITEMID", data::DataType::Integer, 0, -1);
  list->Open();
  return list;
}

void AddRemovedItem(data::Recordset& removed, const std::string& id) {
  // Converted before the record is added, so a bad id adds nothing.
  const data::Value value = data::Value(id).ConvertTo(data::DataType::Integer);
  removed.AddNew();
  removed.Collect("ITEMID", value);
}

std::vector<std::string> RemovedItemIds(const data::Recordset* removed) {
  std::vector<std::string> ids;
  if (!removed || removed->State() != data::adStateOpen || removed->RecordCount() < 1) return ids;
  auto& list = const_cast<data::Recordset&>(*removed);
  for (list.MoveFirst(); !list.Eof(); list.MoveNext())
    ids.push_back(list.Collect("ITEMID").ToText());
  return ids;
}

namespace {

// The id a text holds: an optional minus and digits, within 32 bits.
std::optional<int32_t> ItemIdOf(const std::string& id) {
  int32_t key = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), key);
  if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return key;
}

} // namespace

bool IsItemId(const std::string& id) { return id.size() <= 11 && ItemIdOf(id); }

bool FindItemId(data::Recordset& items, const std::string& id, std::optional<size_t> idField) {
  if (const std::optional<int32_t> key = ItemIdOf(id)) {
    if (idField)
      items.FindFirstEqual(*idField, *key);
    else
      items.FindFirstEqual("ITEMID", *key);
  } else
    items.Find("ITEMID = " + id, 0, data::adSearchForward, data::adBookmarkFirst);
  return !items.Eof();
}

namespace {

// Whether a cell's number still shows the value its record stores (a stored
// text that is no number never does).
bool StillShowsStored(const data::Value& stored, double shown, const NumberRule& rule) {
  if (stored.IsNull()) return false;
  try {
    return ShowsAlike(stored.ToDouble(), shown, rule);
  } catch (const Error&) {
    return false;
  }
}

} // namespace

std::optional<double> KeptCellNumber(std::string_view text, const NumberRule& rule,
                                     const data::Recordset* items, std::string_view id,
                                     const char* field) {
  const std::optional<double> shown = ShownCellNumber(text, rule);
  if (!shown || (*shown >= rule.least && *shown <= rule.most)) return shown;
  if (!items || id.empty() || items->State() != data::adStateOpen) return std::nullopt;
  const std::optional<size_t> idField = items->Fields().IndexOf("ITEMID");
  const std::optional<size_t> valueField = items->Fields().IndexOf(field);
  if (!idField || !valueField) return std::nullopt;
  for (size_t rec = 0; rec < items->StoredCount(); ++rec) {
    const data::RecordStatus status = items->StoredStatus(rec);
    if (status == data::RecordStatus::Deleted || status == data::RecordStatus::Discarded ||
        items->StoredValue(rec, *idField).ToText() != id)
      continue;
    return StillShowsStored(items->StoredValue(rec, *valueField), *shown, rule) ? shown
                                                                                : std::nullopt;
  }
  return std::nullopt;
}

std::string DescribeLine(const grid::FlexGrid& g, int row, std::string_view noun) {
  const std::string itemNo = g.TextMatrix(row, 0);
  const std::string desc = text::Trim(g.TextMatrix(row, 1));
  return std::string(noun) + " " + (itemNo.empty() ? std::string("(no item number)") : itemNo) +
         (desc.empty() ? std::string() : " \"" + desc + "\"") + " in row " + std::to_string(row);
}

namespace {

// The stored record each planned write found while it was checked (as
// Recordset::CurrentStored counts), so the write-back goes straight back to
// it; nothing for a new record or a deletion.
using WriteBackTargets = std::vector<std::optional<size_t>>;

// A record set's field index (and type) for each field name a write-back
// meets, found once per write-back rather than once per write. The names are
// the plan's own constants, compared by address; as every record's writes
// come in much the same order, the name after the last one asked for is
// tried first.
class FieldIndexes {
public:
  struct Found {
    uint32_t index;
    data::DataType type;
  };
  explicit FieldIndexes(data::Recordset& items) : items_(items) {}
  std::optional<Found> Of(const char* field) {
    if (next_ < seen_.size() && seen_[next_].first == field) return seen_[next_++].second;
    for (size_t i = 0; i < seen_.size(); ++i)
      if (seen_[i].first == field) {
        next_ = i + 1;
        return seen_[i].second;
      }
    std::optional<Found> found;
    if (const std::optional<size_t> index = items_.Fields().IndexOf(field))
      found = Found{static_cast<uint32_t>(*index), items_.Fields().Item(*index).type};
    seen_.emplace_back(field, found);
    next_ = seen_.size();
    return found;
  }

private:
  data::Recordset& items_;
  std::vector<std::pair<const char*, std::optional<Found>>> seen_;
  size_t next_ = 0;
};

// Why a value cannot be kept, in the words of the grid.
std::string RefusedValue(const FieldWrite& w, const WriteBackWords& words) {
  if (words.advice)
    if (std::string own = words.advice(w); !own.empty()) return own;
  const std::string value = "\"" + w.value.ToText() + "\"";
  if (w.column >= 0)
    return value + " in \"" + words.columnTitle(w.column) +
           "\" cannot be kept in the quote. Correct the cell or clear it.";
  return "the quote cannot keep its " + std::string(w.field) + " value " + value + ".";
}

// Whether a number cell's value may be written: within its rule's range, or
// still showing the value its stored record holds.
bool KeptNumber(const data::Recordset& items, const std::optional<size_t>& target, size_t field,
                const FieldWrite& w) {
  const double number = w.value.ToDouble();
  if (number >= w.rule->least && number <= w.rule->most) return true;
  return target && StillShowsStored(items.StoredValue(*target, field), number, *w.rule);
}

WriteBackTargets CheckWriteBack(data::Recordset& items, WritePlan& plan,
                                const std::vector<std::string>& removedIds,
                                const WriteBackWords& words) {
  WriteBackTargets targets(plan.records.size());
  FieldIndexes fieldIndexes(items);
  const std::optional<size_t> idField = items.Fields().IndexOf("ITEMID");
  bool commonChecked = false;
  for (size_t i = 0; i < plan.records.size(); ++i) {
    const PlannedRecord& p = plan.records[i];
    // The row is described only for a message.
    auto where = [&] { return DescribeLine(*words.grid, p.row, words.line); };
    if (!p.id.empty()) {
      auto cell = [&] { return where() + ", column \"" + words.columnTitle(p.idColumn) + "\""; };
      if (!IsItemId(p.id))
        throw Error(err::kTypeMismatch,
                    cell() + ": \"" + p.id +
                        "\" is not the number of a stored record. Nothing was saved; delete "
                        "the line and add it again.",
                    words.source);
      if (p.kind == PlannedRecord::Kind::Write) {
        const bool removedBefore =
            std::find(removedIds.begin(), removedIds.end(), p.id) != removedIds.end();
        if (removedBefore || !FindItemId(items, p.id, idField))
          throw Error(err::kNoCurrentRecord,
                      cell() + ": its stored " + p.what + " record (" + p.id +
                          ") is no longer in the quote. Nothing was saved; delete the line and "
                          "add it again.",
                      words.source);
        targets[i] = items.CurrentStored();
      }
    }
    if (p.kind != PlannedRecord::Kind::Write) continue;
    // The common writes are the same on every record: they are found and
    // converted with the first written record (a refusal names its line, as
    // one of its own writes would), and only a number rule, which reads the
    // stored record, is checked on every record.
    auto check = [&](FieldWrite& w, bool once) {
      std::optional<FieldIndexes::Found> found;
      if (once) {
        found = fieldIndexes.Of(w.field);
        if (!found)
          throw Error(err::kItemNotFound,
                      where() + ": the quote has nowhere to keep the line's " + w.field +
                          " (its record set has no such field). Nothing was saved; the quoting "
                          "program must be corrected.",
                      words.source);
        w.index = found->index;
      }
      if (w.rule && !KeptNumber(items, targets[i], w.index, w)) {
        const std::string shown = words.grid->TextMatrix(p.row, w.column);
        throw Error(err::kTypeMismatch,
                    NumberRefusal(where(), words.columnTitle(w.column), shown, *w.rule) +
                        " Nothing was saved.",
                    words.source);
      }
      if (!once) return;
      try {
        // Only a value of another type can be refused. The value is kept
        // converted, so the write stores it without converting it again.
        if (!w.value.IsNull() && !data::HoldsType(w.value, found->type))
          w.value = w.value.ConvertTo(found->type);
      } catch (const Error& e) {
        throw Error(e.Number(), where() + ": " + RefusedValue(w, words) + " Nothing was saved.",
                    words.source);
      }
    };
    for (FieldWrite& w : plan.common)
      check(w, !commonChecked);
    commonChecked = true;
    for (FieldWrite& w : plan.WritesOf(p))
      check(w, true);
  }
  return targets;
}

void DropSessionRecords(data::Recordset& items, const std::vector<uint64_t>* appended) {
  if (appended)
    for (const uint64_t serial : *appended)
      if (const std::optional<size_t> rec = items.StoredOfSerial(serial);
          rec && items.MoveToStored(*rec))
        items.Delete();
  if (items.RecordCount() < 1) return;
  // A field the record set lacks raises the record set's own error.
  auto fieldIndex = [&items](const char* name) {
    const std::optional<size_t> index = items.Fields().IndexOf(name);
    if (!index) (void)items.Fields(name); // raises
    return index.value_or(0);
  };
  const size_t tagField = fieldIndex("Tag");
  const size_t idField = fieldIndex("ITEMID");
  for (items.MoveFirst(); !items.Eof(); items.MoveNext()) {
    const data::Value& tag = items.Fields(tagField).Value();
    if (items.Fields(idField).Value().IsNull() && !tag.IsNull() && tag.ToText() != "D")
      items.Delete();
  }
}

void ApplyRemovals(data::Recordset& items, const std::vector<std::string>& removedIds) {
  for (const std::string& id : removedIds)
    if (FindItemId(items, id)) items.Delete();
}

void ApplyWriteBack(data::Recordset& items, const WritePlan& plan, const WriteBackTargets* targets,
                    std::vector<uint64_t>* appended) {
  for (size_t i = 0; i < plan.records.size(); ++i) {
    const PlannedRecord& p = plan.records[i];
    if (p.kind == PlannedRecord::Kind::Delete) {
      if (FindItemId(items, p.id)) items.Delete();
      continue;
    }
    if (p.id.empty()) {
      items.AddNew();
      if (appended) appended->push_back(items.StoredSerial(items.CurrentStored()));
    } else if (!(targets && i < targets->size() && (*targets)[i] &&
                 items.MoveToStored(*(*targets)[i])))
      FindItemId(items, p.id);
    // Every field was found when the plan was checked.
    data::Recordset::RecordWriter record = items.CurrentWriter();
    for (const FieldWrite& w : plan.common)
      record.Set(w.index, w.value);
    for (const FieldWrite& w : plan.WritesOf(p))
      record.Set(w.index, w.value);
  }
}

} // namespace

void WriteBack(data::Recordset& items, WritePlan plan, const data::Recordset* removed,
               const WriteBackWords& words, std::vector<uint64_t>* appended) {
  const std::vector<std::string> removedIds = RemovedItemIds(removed);
  const WriteBackTargets targets = CheckWriteBack(items, plan, removedIds, words);
  DropSessionRecords(items, appended);
  ApplyRemovals(items, removedIds);
  if (appended) appended->clear();
  ApplyWriteBack(items, plan, &targets, appended);
}

void FollowWriteBack(grid::FlexGrid& grid, std::initializer_list<int> idColumns,
                     data::Recordset& items, data::Recordset* removed, DeletionHistory& history) {
  // An id the grid keeps that names no record any more (found from the
  // record set's index of ids; a text that is no id is left for the next
  // write-back to refuse).
  const std::optional<size_t> idField = items.Fields().IndexOf("ITEMID");
  const auto gone = [&](std::string_view id) {
    int32_t key = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), key);
    if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return false;
    if (idField)
      items.FindFirstEqual(*idField, key);
    else
      items.FindFirstEqual("ITEMID", key);
    return items.Eof();
  };
  for (int r = 1; r < grid.Rows(); ++r)
    for (const int c : idColumns)
      if (gone(grid.TextView(r, c))) grid.TextMatrix(r, c, "");
  while (removed && removed->State() == data::adStateOpen && removed->RecordCount() > 0) {
    removed->MoveFirst();
    removed->Delete();
  }
  history.ForgetIds(gone, idColumns);
}

} // namespace belvane::editor
