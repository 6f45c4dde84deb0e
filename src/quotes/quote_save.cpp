// A save: what changed in a record set stored in one transaction, after
// a check that no other save changed the same lines since they were loaded.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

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

// --- A save's identity, and a save whose answer was lost ---------------------

// What a save did, to give the record set once the save is known stored.
struct QuoteStore::SaveOutcome {
  std::string id; // the save's identity, stored with its version
  SaveSummary summary;
  std::vector<std::pair<size_t, Value>> newIds, newVersions; // by stored record
  size_t idField = 0;
  std::optional<size_t> versionField;
};

struct QuoteStore::Saves {
  SaveOutcome current;
  // Saves whose answer to COMMIT was lost and whose outcome the server could
  // not be asked, by quote: what each did, and the record set as it was.
  std::map<std::string, std::pair<SaveOutcome, std::string>> unsettled;
};

namespace {

std::string NewSaveId() {
  std::random_device random;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(random()));
    id += buf;
  }
  return id;
}

// Every record's state, values and values as loaded: equal texts, the same
// record set with the same changes.
std::string Shape(const Recordset& items) {
  std::string out;
  const auto add = [&](const Value& v) {
    std::string text = v.ToText();
    if (v.Type() == ValueType::Double) {
      char buf[64];
      text.assign(buf, std::to_chars(buf, buf + sizeof buf, v.ToDouble()).ptr);
    }
    out +=
        std::to_string(static_cast<int>(v.Type())) + ":" + std::to_string(text.size()) + ":" + text;
  };
  for (size_t r = 0; r < items.StoredCount(); ++r) {
    out += "#" + std::to_string(static_cast<int>(items.StoredStatus(r)));
    for (size_t f = 0; f < items.Fields().Count(); ++f) {
      add(items.StoredValue(r, f));
      add(items.StoredOriginal(r, f));
    }
  }
  return out;
}

std::string Detail(const QuoteDatabase& db) {
  const std::string detail = db.TroubleDetail();
  return detail.empty() ? "" : " Detail: " + detail;
}

} // namespace

QuoteStore::SaveOutcome& QuoteStore::StartOutcome(size_t idField,
                                                  std::optional<size_t> versionField) {
  if (!saves_) saves_ = std::make_shared<Saves>();
  saves_->current = {NewSaveId(), {}, {}, {}, idField, versionField};
  return saves_->current;
}

void QuoteStore::StampSave(const std::string& qtnno, int version) {
  db_->Run("UPDATE quote_saves SET save_id = ? WHERE qtnno = ? AND version = ?",
           {Value(saves_->current.id), Value(qtnno), Value(static_cast<int32_t>(version))});
}

SaveSummary QuoteStore::Accept(Recordset& items, const SaveOutcome& outcome) {
  for (const auto& [rec, id] : outcome.newIds)
    items.StoredAssign(rec, outcome.idField, id);
  if (outcome.versionField)
    for (const auto& [rec, v] : outcome.newVersions)
      items.StoredAssign(rec, *outcome.versionField, v);
  items.AcceptChanges();
  return outcome.summary;
}

// The version a save of the given identity made; 0 when it is not stored;
// nothing when the server cannot be asked. The save held its quote's lock
// until its transaction ended, so once the lock is had its outcome is
// settled, the commit of a session that is still ending included.
std::optional<int> QuoteStore::StoredVersionOf(const std::string& qtnno,
                                               const std::string& saveId) {
  try {
    return InTransaction(*db_, qtnno, [&] {
      const auto rows =
          db_->Query("SELECT version FROM quote_saves WHERE save_id = ?", {Value(saveId)});
      return rows.empty() ? 0 : static_cast<int>(DoubleOf(rows[0][0]));
    });
  } catch (const Error&) {
    return std::nullopt;
  }
}

namespace {

std::string NotKnownText(const std::string& qtnno, const std::string& where, bool still) {
  return "The quote server stopped answering as quote " + qtnno + " was being saved, and " +
         (still ? "still " : "") + "cannot be asked whether the save was stored (" + where +
         "). Your changes are kept in the editor, and saving again is safe: it first asks "
         "whether this save was stored, and stores nothing twice. Try to save again in a "
         "minute, or ask for the server to be looked at.";
}

} // namespace

std::optional<SaveSummary> QuoteStore::SettleEarlier(const std::string& qtnno, Recordset& items,
                                                     const std::string& shape) {
  if (!saves_ || !saves_->unsettled.contains(qtnno)) return std::nullopt;
  const auto it = saves_->unsettled.find(qtnno);
  const std::optional<int> version = StoredVersionOf(qtnno, it->second.first.id);
  if (!version)
    throw Error(err::kDataService, NotKnownText(qtnno, Where(), true) + Detail(*db_), kSource);
  const auto [outcome, then] = std::move(it->second);
  saves_->unsettled.erase(it);
  if (*version == 0) return std::nullopt; // not stored: this save stores it
  if (then == shape) return Accept(items, outcome);
  throw Error(err::kDataService,
              "Quote " + qtnno +
                  ": your earlier save, whose answer the quote server lost, was "
                  "stored after all (version " +
                  std::to_string(*version) +
                  "), and you have changed the lines since; so that no line is stored twice, "
                  "this save stored nothing. Your lines are kept in the editor: note what you "
                  "changed since that save, close the quote without saving, then open it again "
                  "and make those changes again.",
              kSource);
}

SaveSummary QuoteStore::SaveItems(const std::string& qtnno, Recordset& items,
                                  OnConflict onConflict) {
  const std::string shape = Shape(items);
  if (std::optional<SaveSummary> settled = SettleEarlier(qtnno, items, shape)) return *settled;
  if (saves_) saves_->current.id.clear();
  try {
    return Save(qtnno, items, onConflict, {});
  } catch (const SaveConflict&) {
    throw;
  } catch (const Error&) {
    const bool began = saves_ && !saves_->current.id.empty();
    using Trouble = QuoteDatabase::Trouble;
    if (!began || !db_->CommitUnsettled()) {
      if (db_->LastTrouble() == Trouble::ServerLost)
        throw Error(err::kDataService,
                    "The quote server does not answer (" + Where() + "), so quote " + qtnno +
                        " was not saved. Your changes are kept in the editor: try to save again "
                        "in a minute, or ask for the server to be looked at." +
                        Detail(*db_),
                    kSource);
      if (db_->LastTrouble() == Trouble::Locked)
        throw Error(err::kDataService,
                    "Quote " + qtnno +
                        " is being saved from another workstation, which held "
                        "it longer than a save waits, so your save was not stored. Your changes "
                        "are kept in the editor: try to save again in a moment." +
                        Detail(*db_),
                    kSource);
      throw;
    }
    // The answer to COMMIT was lost: the server knows whether it stored it.
    // A save that changed nothing had nothing of the estimator's to store.
    const SaveOutcome outcome = saves_->current;
    if (outcome.summary.version == 0) return Accept(items, outcome);
    const std::string detail = Detail(*db_);
    const std::optional<int> version = StoredVersionOf(qtnno, outcome.id);
    if (version && *version > 0) return Accept(items, outcome);
    if (version)
      throw Error(err::kDataService,
                  "The connection to the quote server broke as quote " + qtnno +
                      " was being saved, and the server did not store the save (" + Where() +
                      "). Your changes are kept in the editor: save again." + detail,
                  kSource);
    saves_->unsettled[qtnno] = {outcome, shape};
    throw Error(err::kDataService, NotKnownText(qtnno, Where(), false) + detail, kSource);
  }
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

  // What the save does, kept with its identity until it is known stored.
  SaveOutcome& outcome = StartOutcome(idField, versionField);
  SaveSummary& summary = outcome.summary;
  auto& newIds = outcome.newIds;
  auto& newVersions = outcome.newVersions;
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
      StampSave(qtnno, version);
      summary.version = version;
    }
  });
  return Accept(items, outcome);
}

} // namespace belvane::data
