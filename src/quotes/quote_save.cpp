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
  return line + (removedByOther ? ": removed" : ": changed") +
         " by another save since you opened the quote" +
         (removedHere    ? " (you deleted it)"
          : repricedHere ? " (only repriced with today's markups as the editor opened; you did "
                           "not change it)"
                         : " (you changed it)");
}

SaveConflict::SaveConflict(const std::string& qtnno, std::vector<ItemConflict> conflicts)
    : Error(err::kQuoteConflict, ConflictText(qtnno, conflicts), kSource),
      conflicts_(std::move(conflicts)) {}

SaveSummary QuoteStore::SaveItems(const std::string& qtnno, Recordset& items,
                                  OnConflict onConflict) {
  return Save(qtnno, items, onConflict, {});
}

SaveSummary QuoteStore::Save(const std::string& qtnno, Recordset& items, OnConflict onConflict,
                             const std::string& note) {
  // Map the record set's fields onto the table's columns by name; fields the
  // table lacks are an error rather than silently dropped data. A record set
  // without versions (built by a host) is checked only for lines that
  // vanished.
  std::vector<size_t> fieldOf(kItemFields.size());
  std::optional<size_t> versionField;
  for (size_t i = 0; i < kItemFields.size(); ++i) {
    auto idx = items.Fields().IndexOf(kItemFields[i].name);
    if (i == kVersionField) {
      versionField = idx;
      continue;
    }
    if (!idx)
      throw Error(err::kItemNotFound,
                  std::string("The record set has no field \"") + kItemFields[i].name + "\"",
                  kSource);
    fieldOf[i] = *idx;
  }
  const size_t idField = fieldOf[kIdField];

  std::string insertSql = "INSERT INTO quote_items (ITEMID";
  std::string updateSql = "UPDATE quote_items SET rowversion = rowversion + 1";
  std::string values = "?";
  for (size_t i = kFirstData; i < kEndData; ++i) {
    insertSql += std::string(", ") + kItemFields[i].name;
    values += ", ?";
    updateSql += std::string(", ") + kItemFields[i].name + " = ?";
  }
  insertSql += ") VALUES (" + values + ")";
  updateSql += " WHERE ITEMID = ? AND qtnno = ?";

  auto fieldValues = [&](size_t rec) {
    std::vector<Value> out;
    for (size_t i = kFirstData; i < kEndData; ++i) {
      Value v = items.StoredValue(rec, fieldOf[i]);
      if (i == kQtnnoField) v = Value(qtnno); // the quote the items belong to
      try {
        out.push_back(StorableValue(v, i));
      } catch (const Error& e) {
        std::string shown = v.ToText();
        std::replace(shown.begin(), shown.end(), '\0', ' '); // a NUL ends a message's text
        throw Error(e.Number(),
                    DescribeItem(items, rec, fieldOf) + ": \"" + shown +
                        "\" cannot be stored as its " + kItemFields[i].name + " (" +
                        e.Description() + "). Nothing was saved.",
                    kSource);
      }
    }
    return out;
  };

  // Each changed or deleted record's id as loaded, and the version it had.
  auto loadedId = [&](size_t rec) {
    Value id = items.StoredOriginal(rec, idField);
    return id.IsNull() ? items.StoredValue(rec, idField) : id;
  };
  auto loadedVersion = [&](size_t rec) {
    return versionField ? items.StoredOriginal(rec, *versionField) : Value();
  };

  SaveSummary summary;
  std::vector<std::pair<size_t, Value>> newIds, newVersions;
  InTransaction(*db_, qtnno, [&] {
    // The stored versions of the quote's items, read under the quote's lock.
    std::map<int32_t, int32_t> stored;
    for (const Row& row :
         db_->Query("SELECT ITEMID, rowversion FROM quote_items WHERE qtnno = ?", {Value(qtnno)}))
      stored[row[0].ToInt32()] = row[1].ToInt32();

    // The first save of a quote whose items were stored before its history
    // was kept records them as they were, so that this save's changes show.
    const auto last = db_->Query(
        "SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ?", {Value(qtnno)});
    int version = static_cast<int>(DoubleOf(last.at(0).at(0)));

    std::vector<ItemConflict> conflicts;
    std::vector<bool> skip(items.StoredCount(), false), reinsert(items.StoredCount(), false);
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      const RecordStatus status = items.StoredStatus(rec);
      if (status != RecordStatus::Modified && status != RecordStatus::Deleted) continue;
      const Value id = loadedId(rec);
      if (id.IsNull()) continue; // never stored: new
      const auto it = stored.find(id.ToInt32());
      const Value mine = loadedVersion(rec);
      const bool vanished = it == stored.end();
      if (vanished && status == RecordStatus::Deleted) continue; // gone either way
      if (!vanished && (mine.IsNull() || mine.ToInt32() == it->second)) continue;
      conflicts.push_back({id.ToInt32(), DescribeItem(items, rec, fieldOf, true), vanished,
                           status == RecordStatus::Deleted});
      if (onConflict == OnConflict::KeepStored) skip[rec] = true;
      if (onConflict == OnConflict::KeepMine && vanished) reinsert[rec] = true;
    }
    if (!conflicts.empty() && onConflict == OnConflict::Refuse)
      throw SaveConflict(qtnno, std::move(conflicts));

    if (version == 0 && !stored.empty())
      RecordVersion(qtnno, ++version, "as stored before the history was kept", Estimator{});

    auto insertNew = [&](size_t rec) {
      const int32_t id = db_->NewItemId();
      std::vector<Value> params{Value(id)};
      for (Value& v : fieldValues(rec))
        params.push_back(std::move(v));
      db_->Run(insertSql, params);
      newIds.emplace_back(rec, Value(id));
      newVersions.emplace_back(rec, Value(int32_t(1)));
      ++summary.inserted;
    };
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      if (skip[rec]) continue;
      switch (items.StoredStatus(rec)) {
      case RecordStatus::Unchanged:
      case RecordStatus::Discarded:
        break;
      case RecordStatus::New:
        insertNew(rec);
        break;
      case RecordStatus::Modified: {
        const Value id = loadedId(rec);
        if (id.IsNull() || reinsert[rec]) { // never stored, or removed elsewhere
          insertNew(rec);
          break;
        }
        std::vector<Value> params = fieldValues(rec);
        params.push_back(id);
        params.emplace_back(qtnno);
        db_->Run(updateSql, params);
        newVersions.emplace_back(rec, Value(stored[id.ToInt32()] + 1));
        ++summary.updated;
        break;
      }
      case RecordStatus::Deleted: {
        const Value id = loadedId(rec);
        if (id.IsNull()) break;
        summary.deleted +=
            db_->Run("DELETE FROM quote_items WHERE ITEMID = ? AND qtnno = ?", {id, Value(qtnno)});
        break;
      }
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
  if (versionField)
    for (const auto& [rec, v] : newVersions)
      items.StoredAssign(rec, *versionField, v);
  items.AcceptChanges();
  return summary;
}

} // namespace belvane::data
