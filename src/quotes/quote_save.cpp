// A save: what changed in a record set stored in one transaction, after
// a check that no other save changed the same lines since they were loaded.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace belvane::data {

using namespace quote_rows;

namespace {

std::string ConflictText(const std::string& qtnno, const std::vector<ItemConflict>& conflicts) {
  std::string text = "Quote " + qtnno +
                     " was saved by someone else while you edited it, so your changes were not "
                     "stored. These lines differ:";
  for (const ItemConflict& c : conflicts)
    text += "\n  " + c.Describe();
  return text;
}

} // namespace

std::string ItemConflict::Describe() const {
  if (removedByOther || removedHere || fields.empty())
    return line + (removedByOther ? ": removed" : ": changed") +
           " by another save since you opened the quote" +
           (removedHere ? " (you deleted it)" : " (you changed it)");
  std::string out = line + ":";
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldConflict& f = fields[i];
    out += std::string(i ? ";" : "") + " " + f.field + " is " + f.stored + " from another save, " +
           (repricedHere ? "and " + f.yours +
                               " here only because the editor repriced it with today's markups "
                               "as it opened (you did not change it)"
                         : "you made it " + f.yours);
  }
  return out;
}

SaveConflict::SaveConflict(const std::string& qtnno, std::vector<ItemConflict> conflicts)
    : Error(err::kQuoteConflict, ConflictText(qtnno, conflicts), kSource),
      conflicts_(std::move(conflicts)) {}

SaveSummary QuoteStore::SaveItems(const std::string& qtnno, Recordset& items,
                                  OnConflict onConflict) {
  return Save(qtnno, items, onConflict, {});
}

namespace {

// The record set's field of each item column, found by name; a column the
// record set lacks is an error rather than silently dropped data. A record
// set without versions (built by a host) is checked only for lines that
// vanished.
struct FieldMap {
  std::vector<size_t> of = std::vector<size_t>(kItemFields.size());
  std::optional<size_t> version;
  explicit FieldMap(const Recordset& items) {
    for (size_t i = 0; i < kItemFields.size(); ++i) {
      auto idx = items.Fields().IndexOf(kItemFields[i].name);
      if (i == kVersionField) {
        version = idx;
        continue;
      }
      if (!idx)
        throw Error(err::kItemNotFound,
                    std::string("The record set has no field \"") + kItemFields[i].name +
                        "\"; a quote's items need every field the quote store keeps",
                    kSource);
      of[i] = *idx;
    }
  }
};

// An item as stored when the save began, read under the quote's lock.
struct StoredItem {
  int32_t version = 0;
  Row values; // by item column
};

// What the save does with one record of the record set.
struct Step {
  enum class Kind { None, Insert, Update, Delete } kind = Kind::None;
  std::vector<size_t> columns; // an update's columns
  bool merged = false;         // another save changed other fields of the line
};

} // namespace

SaveSummary QuoteStore::Save(const std::string& qtnno, Recordset& items, OnConflict onConflict,
                             const std::string& note) {
  const FieldMap fields(items);
  const size_t idField = fields.of[kIdField];

  // The value a record holds for a column, as the column stores it.
  auto storable = [&](size_t rec, size_t i, bool original = false) {
    Value v =
        original ? items.StoredOriginal(rec, fields.of[i]) : items.StoredValue(rec, fields.of[i]);
    if (i == kQtnnoField) v = Value(qtnno); // the quote the items belong to
    try {
      return StorableValue(v, i);
    } catch (const Error& e) {
      if (original) return v; // as loaded: compared, never stored
      std::string shown = v.ToText();
      std::replace(shown.begin(), shown.end(), '\0', ' '); // a NUL ends a message's text
      throw Error(e.Number(),
                  DescribeItem(items, rec, fields.of) + ": \"" + shown +
                      "\" cannot be stored as its " +
                      FieldWords(i, items.StoredValue(rec, fields.of[kCategoryField]).ToText()) +
                      " (" + e.Description() + "). Nothing was saved.",
                  kSource);
    }
  };
  // Each changed or deleted record's id as loaded, and the version it had.
  auto loadedId = [&](size_t rec) {
    Value id = items.StoredOriginal(rec, idField);
    return id.IsNull() ? items.StoredValue(rec, idField) : id;
  };
  auto loadedVersion = [&](size_t rec) {
    return fields.version ? items.StoredOriginal(rec, *fields.version) : Value();
  };

  std::string insertSql = "INSERT INTO quote_items (ITEMID", values = "?";
  for (size_t i = kFirstData; i < kEndData; ++i) {
    insertSql += std::string(", ") + kItemFields[i].name;
    values += ", ?";
  }
  insertSql += ") VALUES (" + values + ")";

  SaveSummary summary;
  std::vector<std::pair<size_t, Value>> newIds, newVersions;
  // Records whose line another save changed: after the save they hold what
  // is stored in the fields this save did not write.
  std::vector<std::pair<size_t, StoredItem>> refresh;
  std::vector<Step> steps(items.StoredCount());
  InTransaction(*db_, qtnno, [&] {
    summary = {};
    newIds.clear();
    newVersions.clear();
    refresh.clear();
    steps.assign(items.StoredCount(), {});
    std::map<int32_t, StoredItem> stored;
    for (Row& row : db_->Query("SELECT " + ItemColumns() + " FROM quote_items WHERE qtnno = ?",
                               {Value(qtnno)})) {
      StoredItem& item = stored[row.at(kIdField).ToInt32()];
      item.version = row.at(kVersionField).ToInt32();
      item.values = std::move(row);
    }

    // The first save of a quote whose items were stored before its history
    // was kept records them as they were, so that this save's changes show.
    const auto last = db_->Query(
        "SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ?", {Value(qtnno)});
    int version = static_cast<int>(DoubleOf(last.at(0).at(0)));

    // What each record does. A changed line writes only the fields this
    // session changed; another save's change to other fields of the same
    // line stays (merged). Only a field both changed, to different values,
    // and a line one side removed while the other changed it, conflict.
    std::vector<ItemConflict> conflicts;
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      Step& step = steps[rec];
      const RecordStatus status = items.StoredStatus(rec);
      if (status == RecordStatus::New) step.kind = Step::Kind::Insert;
      if (status != RecordStatus::Modified && status != RecordStatus::Deleted) continue;
      const Value id = loadedId(rec);
      if (id.IsNull()) { // never stored
        if (status == RecordStatus::Modified) step.kind = Step::Kind::Insert;
        continue;
      }
      const auto it = stored.find(id.ToInt32());
      const Value mine = loadedVersion(rec);
      const bool vanished = it == stored.end();
      const bool otherSaved = !vanished && !mine.IsNull() && mine.ToInt32() != it->second.version;
      ItemConflict conflict;
      conflict.itemId = id.ToInt32();
      conflict.line = DescribeItem(items, rec, fields.of, true);
      conflict.removedByOther = vanished;
      conflict.removedHere = status == RecordStatus::Deleted;
      if (status == RecordStatus::Deleted) {
        if (vanished) continue; // gone either way
        step.kind = Step::Kind::Delete;
        if (!otherSaved) continue;
        conflicts.push_back(conflict);
        if (onConflict == OnConflict::KeepStored) step.kind = Step::Kind::None;
        continue;
      }
      if (vanished) {
        conflicts.push_back(conflict);
        if (onConflict == OnConflict::KeepMine) step.kind = Step::Kind::Insert;
        continue;
      }
      const std::string category = items.StoredValue(rec, fields.of[kCategoryField]).ToText();
      for (size_t i = kFirstData; i < kEndData; ++i) {
        if (i == kQtnnoField) continue;
        const Value now = storable(rec, i), was = storable(rec, i, true);
        if (StoredAlike(now, was, i)) continue; // not changed here
        const Value& theirs = it->second.values[i];
        if (otherSaved && StoredAlike(theirs, now, i)) continue; // made so there too
        if (otherSaved && !StoredAlike(theirs, was, i)) {
          conflict.fields.push_back({FieldWords(i, category), ShownValue(theirs, i, category),
                                     ShownValue(now, i, category)});
          if (onConflict == OnConflict::KeepStored) continue;
        }
        step.columns.push_back(i);
      }
      if (!conflict.fields.empty()) conflicts.push_back(conflict);
      step.merged = otherSaved && conflict.fields.empty() && !step.columns.empty();
      if (!step.columns.empty()) step.kind = Step::Kind::Update;
      if (otherSaved) refresh.emplace_back(rec, it->second);
    }
    if (!conflicts.empty() && onConflict == OnConflict::Refuse)
      throw SaveConflict(qtnno, std::move(conflicts));

    if (version == 0 && !stored.empty())
      RecordVersion(qtnno, ++version, "as stored before the history was kept", Estimator{});

    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      const Step& step = steps[rec];
      switch (step.kind) {
      case Step::Kind::None:
        break;
      case Step::Kind::Insert: {
        const int32_t id = db_->NewItemId();
        std::vector<Value> params{Value(id)};
        for (size_t i = kFirstData; i < kEndData; ++i)
          params.push_back(storable(rec, i));
        db_->Run(insertSql, params);
        newIds.emplace_back(rec, Value(id));
        newVersions.emplace_back(rec, Value(int32_t(1)));
        ++summary.inserted;
        break;
      }
      case Step::Kind::Update: {
        const Value id = loadedId(rec);
        std::string sql = "UPDATE quote_items SET rowversion = rowversion + 1";
        std::vector<Value> params;
        for (size_t i : step.columns) {
          sql += std::string(", ") + kItemFields[i].name + " = ?";
          params.push_back(storable(rec, i));
        }
        params.push_back(id);
        params.emplace_back(qtnno);
        db_->Run(sql + " WHERE ITEMID = ? AND qtnno = ?", params);
        newVersions.emplace_back(rec, Value(stored[id.ToInt32()].version + 1));
        ++summary.updated;
        summary.merged += step.merged;
        break;
      }
      case Step::Kind::Delete:
        summary.deleted += db_->Run("DELETE FROM quote_items WHERE ITEMID = ? AND qtnno = ?",
                                    {loadedId(rec), Value(qtnno)});
        break;
      }
    }
    if (summary.inserted + summary.updated + summary.deleted > 0) {
      // The note says whose lines a settled conflict kept, and which.
      std::string what = note;
      if (!conflicts.empty()) {
        what += std::string(what.empty() ? "" : "; ") +
                (onConflict == OnConflict::KeepMine ? "kept the estimator's lines over another "
                                                      "save's:"
                                                    : "kept another save's lines:");
        for (const ItemConflict& c : conflicts)
          what += " " + c.line + ";";
        what.pop_back();
      }
      RecordVersion(qtnno, ++version, what, options_.who);
      summary.version = version;
    }
  });
  for (const auto& [rec, id] : newIds)
    items.StoredAssign(rec, idField, id);
  // A line another save changed is now as the database has it: that save's
  // fields, merged in or kept, are read into the record too, so what the
  // host shows and the next save start from what is stored.
  for (const auto& [rec, item] : refresh) {
    const auto& written = steps[rec].columns;
    for (size_t i = kFirstData; i < kEndData; ++i)
      if (i != kQtnnoField && std::find(written.begin(), written.end(), i) == written.end() &&
          !StoredAlike(items.StoredValue(rec, fields.of[i]), item.values[i], i))
        items.StoredAssign(rec, fields.of[i], item.values[i].ConvertStoredTo(kItemFields[i].type));
    if (fields.version && steps[rec].kind == Step::Kind::None)
      items.StoredAssign(rec, *fields.version, Value(item.version));
  }
  if (fields.version)
    for (const auto& [rec, v] : newVersions)
      items.StoredAssign(rec, *fields.version, v);
  items.AcceptChanges();
  return summary;
}

} // namespace belvane::data
