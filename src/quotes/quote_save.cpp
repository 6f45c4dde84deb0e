// A save: what changed in a record set stored in one transaction, after
// a check that no other save changed the same lines since they were loaded.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <tuple>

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

// --- A save's identity, and a save whose answer was lost ---------------------

// What a save did, to give the record set once the save is known stored.
struct QuoteStore::SaveOutcome {
  std::string id; // the save's identity, stored with its version
  SaveSummary summary;
  std::vector<std::pair<size_t, Value>> newIds, newVersions; // by stored record
  size_t idField = 0;
  std::optional<size_t> versionField;
  // Fields a record takes from the store: another save's, left alone here.
  std::vector<std::tuple<size_t, size_t, Value>> fromStore;
};

struct QuoteStore::Saves {
  SaveOutcome current;
  // Saves whose answer to COMMIT was lost and whose outcome the server could
  // not be asked, by quote: what each did, and the record set as it was.
  std::map<std::string, std::pair<SaveOutcome, std::string>> unsettled;
};

namespace {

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
  saves_->current = {RandomToken(), {}, {}, {}, idField, versionField, {}};
  return saves_->current;
}

SaveSummary QuoteStore::Accept(Recordset& items, const SaveOutcome& outcome) {
  for (const auto& [rec, id] : outcome.newIds)
    items.StoredAssign(rec, outcome.idField, id);
  for (const auto& [rec, field, value] : outcome.fromStore)
    items.StoredAssign(rec, field, value);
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

  // What the save does, kept with its identity until it is known stored.
  SaveOutcome& outcome = StartOutcome(idField, fields.version);
  SaveSummary& summary = outcome.summary;
  auto& newIds = outcome.newIds;
  auto& newVersions = outcome.newVersions;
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
      // The save's identity goes in with its version's row: the history is
      // append-only, so that row is never written afterwards.
      struct Saving {
        std::string& id;
        ~Saving() { id.clear(); }
      } saving{savingId_ = outcome.id};
      RecordVersion(qtnno, ++version, what, options_.who);
      summary.version = version;
    }
    // A line another save changed is then as the database has it: that
    // save's fields, merged in or kept, are read into the record too, so
    // what the host shows and the next save start from what is stored.
    outcome.fromStore.clear();
    for (const auto& [rec, item] : refresh) {
      const auto& written = steps[rec].columns;
      for (size_t i = kFirstData; i < kEndData; ++i)
        if (i != kQtnnoField && std::find(written.begin(), written.end(), i) == written.end() &&
            !StoredAlike(items.StoredValue(rec, fields.of[i]), item.values[i], i))
          outcome.fromStore.emplace_back(rec, fields.of[i],
                                         item.values[i].ConvertStoredTo(kItemFields[i].type));
      if (steps[rec].kind == Step::Kind::None) newVersions.emplace_back(rec, Value(item.version));
    }
  });
  return Accept(items, outcome);
}

} // namespace belvane::data
