// History: every saved version of a quote, what each changed, and the
// lines of one brought back.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <map>

namespace belvane::data {

using namespace quote_rows;

// Inside a save's transaction: version `version` of the quote, saved by
// `by`, is its items as they are now.
void QuoteStore::RecordVersion(const std::string& qtnno, int version, const std::string& note,
                               const Estimator& by) {
  db_->Run("INSERT INTO quote_saves (qtnno, version, user_name, host_name, saved_at, note) "
           "VALUES (?, ?, ?, ?, {now}, ?)",
           {Value(qtnno), Value(static_cast<int32_t>(version)), Value(by.user), Value(by.host),
            Value(note)});
  db_->Run("INSERT INTO quote_item_history (version, " + ItemColumns() +
               ") SELECT CAST(? AS INTEGER), " + ItemColumns() +
               " FROM quote_items WHERE qtnno = ?",
           {Value(static_cast<int32_t>(version)), Value(qtnno)});
}

std::vector<SavedVersion> QuoteStore::History(const std::string& qtnno) {
  std::vector<SavedVersion> out;
  for (const Row& row : db_->Query("SELECT version, user_name, host_name, saved_at, note FROM "
                                   "quote_saves WHERE qtnno = ? ORDER BY version",
                                   {Value(qtnno)})) {
    SavedVersion v;
    v.version = row[0].ToInt32();
    v.by = {row[1].ToText(), row[2].ToText()};
    v.at = TimeOf(row[3]);
    v.note = row[4].ToText();
    out.push_back(std::move(v));
  }
  // Each version's changes: its items against the version before, told
  // apart by id, an item whose version moved having changed.
  struct Line {
    int32_t rowversion;
    std::string text;
  };
  std::map<int, std::map<int32_t, Line>> lines;
  for (const Row& row :
       db_->Query("SELECT version, ITEMID, rowversion, itemno, script, Category FROM "
                  "quote_item_history WHERE qtnno = ?",
                  {Value(qtnno)}))
    lines[row[0].ToInt32()][row[1].ToInt32()] = {
        row[2].ToInt32(), DescribeLine(row[3].ToText(), row[4].ToText(), row[5].ToText())};
  const std::map<int32_t, Line> none;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto& now = lines[out[i].version];
    const auto& before = i == 0 ? none : lines[out[i - 1].version];
    for (const auto& [id, line] : now) {
      const auto was = before.find(id);
      if (was == before.end())
        out[i].changes.push_back({ItemChange::Kind::Added, id, line.text});
      else if (was->second.rowversion != line.rowversion)
        out[i].changes.push_back({ItemChange::Kind::Changed, id, line.text});
    }
    for (const auto& [id, line] : before)
      if (!now.contains(id)) out[i].changes.push_back({ItemChange::Kind::Removed, id, line.text});
  }
  return {out.rbegin(), out.rend()};
}

RecordsetPtr QuoteStore::VersionItems(const std::string& qtnno, int version, ItemKind kind) {
  auto rs = NewItemRecordset();
  for (Row& row : db_->Query("SELECT " + ItemColumns() +
                                 " FROM quote_item_history WHERE qtnno = ? AND version = ?" +
                                 KindFilter(kind) + kItemOrder,
                             {Value(qtnno), Value(static_cast<int32_t>(version))}))
    rs->AppendLoaded(std::move(row));
  rs->MoveFirst();
  return rs;
}

SaveSummary QuoteStore::RestoreVersion(const std::string& qtnno, int version) {
  const RecordsetPtr then = VersionItems(qtnno, version);
  if (then->StoredCount() == 0 &&
      db_->Query("SELECT 1 FROM quote_saves WHERE qtnno = ? AND version = ?",
                 {Value(qtnno), Value(static_cast<int32_t>(version))})
          .empty())
    throw Error(err::kInvalidCall,
                "Quote " + qtnno + " has no saved version " + std::to_string(version), kSource);
  // The items now, changed to be those of the version: lines it lacks are
  // deleted, lines it has are given its values, lines since removed come
  // back as new lines.
  const RecordsetPtr now = LoadItems(qtnno, ItemKind::All);
  std::map<int32_t, size_t> thenById;
  for (size_t r = 0; r < then->StoredCount(); ++r)
    thenById[then->StoredValue(r, kIdField).ToInt32()] = r;
  for (size_t r = 0; r < now->StoredCount(); ++r) {
    const auto it = thenById.find(now->StoredValue(r, kIdField).ToInt32());
    now->MoveToStored(r);
    if (it == thenById.end()) {
      now->Delete();
      continue;
    }
    for (size_t f = kFirstData; f < kEndData; ++f) {
      const Value& v = then->StoredValue(it->second, f);
      if (!(now->StoredValue(r, f) == v)) now->Collect(kItemFields[f].name, v);
    }
    thenById.erase(it);
  }
  for (const auto& [id, r] : thenById) {
    now->AddNew();
    for (size_t f = kFirstData; f < kEndData; ++f)
      now->Collect(kItemFields[f].name, then->StoredValue(r, f));
  }
  return Save(qtnno, *now, OnConflict::Refuse, "restored version " + std::to_string(version));
}

} // namespace belvane::data
