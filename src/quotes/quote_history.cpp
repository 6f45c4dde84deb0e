// History: every saved version of a quote, what each changed, and the
// lines of one brought back.
//
// A version keeps what it changed, not a copy of every line: a row in
// quote_item_history for each line it added or changed (the line's values)
// and a mark for each line it removed. A quote's items at a version are
// then, for each line, its latest row up to that version, unless that row
// is a removal mark. So that finding them never reads the whole history, a
// version is now and then kept whole (a full copy: its unchanged lines too,
// once the rows kept since the last full copy pass four times the quote's
// lines), and a quote's items at a version are read from the latest full
// copy at or before it. Versions saved by a release that copied every line
// are full copies whose changes are found by comparing each with the one
// before.
#include "quotes/quote_header.hpp"
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

namespace belvane::data {

using namespace quote_rows;

namespace {

// quote_item_history.change_kind: what the version did to the line (Null:
// a full copy of a release that kept no changes).
enum ChangeKind { kAdded = 0, kChanged = 1, kRemoved = 2, kUnchanged = 3 };
// A full copy once the rows kept since the last one pass this many times
// the quote's lines: a copy costs its lines, so it adds at most a quarter
// to what the changes themselves take.
constexpr size_t kRowsPerLineBetweenCopies = 4;

std::string IdList(const std::vector<int32_t>& ids, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i)
    out += (i > from ? "," : "") + std::to_string(ids[i]);
  return out;
}

// The operating system's login of this program (never what $USER claims).
std::string ProgramLogin() {
  // getpwuid_r: histories are written from many threads at once.
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* pw = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw && pw->pw_name)
    return pw->pw_name;
  return "user " + std::to_string(geteuid());
}

struct KeptLine {
  int32_t rowversion;
  std::string text;
};

} // namespace

void QuoteStore::InsertSave(const std::string& qtnno, int version, const std::string& note,
                            const Estimator& by, bool fullCopy,
                            const std::vector<HeaderChange>& header) {
  db_->Announce(qtnno);
  // On PostgreSQL the server names the login (and its trigger insists on
  // it, whatever a workstation's own statement says).
  const bool shared = db_->Shared();
  std::vector<Value> params{Value(qtnno),   Value(static_cast<int32_t>(version)),
                            Value(by.user), Value(by.host),
                            Value(note),    Value(static_cast<int32_t>(fullCopy))};
  // A header's changes as [[field, before, after], ...], so that a page of
  // the history reads them with the version.
  if (header.empty()) {
    params.emplace_back();
  } else {
    nlohmann::json fields = nlohmann::json::array();
    for (const HeaderChange& c : header)
      fields.push_back({c.field, c.before, c.after});
    params.emplace_back(fields.dump());
  }
  if (savingId_.empty())
    params.emplace_back();
  else
    params.emplace_back(savingId_);
  if (!shared) params.emplace_back(ProgramLogin());
  db_->Run("INSERT INTO quote_saves (qtnno, version, user_name, host_name, saved_at, note, "
           "full_copy, header_changes, changes_kept, save_id, db_login) VALUES (?, ?, ?, ?, "
           "{now}, ?, ?, ?, 1, ?, " +
               std::string(shared ? "session_user" : "?") + ")",
           params);
}

void QuoteStore::RecordVersion(const std::string& qtnno, int version, const std::string& note,
                               const Estimator& by) {
  // The items of the version before: from its latest full copy on.
  const auto copy = db_->Query("SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ? "
                               "AND full_copy = 1 AND version < ?",
                               {Value(qtnno), Value(static_cast<int32_t>(version))});
  const int base = static_cast<int>(DoubleOf(copy.at(0).at(0)));
  struct Was {
    int32_t rowversion;
    Row line; // itemno, script, Category
  };
  std::map<int32_t, Was> before;
  size_t rowsSinceCopy = 0;
  for (Row& row : db_->Query("SELECT ITEMID, rowversion, change_kind, version, itemno, script, "
                             "Category FROM quote_item_history WHERE qtnno = ? AND version >= ? "
                             "ORDER BY version",
                             {Value(qtnno), Value(static_cast<int32_t>(base))})) {
    const int32_t id = row[0].ToInt32();
    if (row[3].ToInt32() > base) ++rowsSinceCopy;
    if (!row[2].IsNull() && row[2].ToInt32() == kRemoved)
      before.erase(id);
    else
      before[id] = {row[1].ToInt32(), {row[4], row[5], row[6]}};
  }

  std::vector<int32_t> added, changed, unchanged;
  for (const Row& row :
       db_->Query("SELECT ITEMID, rowversion FROM quote_items WHERE qtnno = ? ORDER BY ITEMID",
                  {Value(qtnno)})) {
    const int32_t id = row[0].ToInt32();
    const auto was = before.find(id);
    if (was == before.end()) {
      added.push_back(id);
      continue;
    }
    (was->second.rowversion == row[1].ToInt32() ? unchanged : changed).push_back(id);
    before.erase(was); // what is left was removed
  }
  const size_t lines = added.size() + changed.size() + unchanged.size();
  const size_t rows = added.size() + changed.size() + before.size();
  const bool fullCopy = rowsSinceCopy + rows >= kRowsPerLineBetweenCopies * lines;
  InsertSave(qtnno, version, note, by, fullCopy, {});

  const std::string insert = "INSERT INTO quote_item_history (version, change_kind, " +
                             ItemColumns() + ") SELECT CAST(? AS INTEGER), CAST(? AS INTEGER), " +
                             ItemColumns() + " FROM quote_items WHERE qtnno = ? AND ITEMID IN (";
  auto keep = [&](const std::vector<int32_t>& ids, ChangeKind kind) {
    constexpr size_t kChunk = 500;
    for (size_t from = 0; from < ids.size(); from += kChunk)
      db_->Run(
          insert + IdList(ids, from, std::min(ids.size(), from + kChunk)) + ")",
          {Value(static_cast<int32_t>(version)), Value(static_cast<int32_t>(kind)), Value(qtnno)});
  };
  keep(added, kAdded);
  keep(changed, kChanged);
  if (fullCopy) keep(unchanged, kUnchanged);
  for (const auto& [id, was] : before)
    db_->Run("INSERT INTO quote_item_history (version, change_kind, qtnno, ITEMID, rowversion, "
             "itemno, script, Category) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             {Value(static_cast<int32_t>(version)), Value(static_cast<int32_t>(kRemoved)),
              Value(qtnno), Value(id), Value(was.rowversion), was.line[0], was.line[1],
              was.line[2]});
}

std::vector<SavedVersion> QuoteStore::History(const std::string& qtnno) {
  return History(qtnno, {0, INT_MAX});
}

std::vector<SavedVersion> QuoteStore::History(const std::string& qtnno, HistoryPage page) {
  std::vector<SavedVersion> out; // newest first
  std::vector<bool> changesKept;
  if (page.count <= 0) return out;
  std::vector<Value> params{Value(qtnno)};
  if (page.before > 0) params.emplace_back(static_cast<int32_t>(page.before));
  for (const Row& row :
       db_->Query("SELECT version, user_name, host_name, db_login, saved_at, note, changes_kept, "
                  "header_changes FROM quote_saves WHERE qtnno = ?" +
                      std::string(page.before > 0 ? " AND version < ?" : "") +
                      " ORDER BY version DESC LIMIT " + std::to_string(page.count),
                  params)) {
    SavedVersion v;
    v.version = row[0].ToInt32();
    v.by = {row[1].ToText(), row[2].ToText()};
    v.login = row[3].ToText();
    v.at = TimeOf(row[4]);
    v.note = row[5].ToText();
    changesKept.push_back(DoubleOf(row[6]) != 0);
    if (!row[7].IsNull())
      for (const auto& field : nlohmann::json::parse(row[7].ToText(), nullptr, false))
        if (field.is_array() && field.size() == 3)
          v.header.push_back({field[0].get<std::string>(), field[1].get<std::string>(),
                              field[2].get<std::string>()});
    out.push_back(std::move(v));
  }
  if (out.empty()) return out;
  const int newest = out.front().version, oldest = out.back().version;
  std::map<int, SavedVersion*> byVersion;
  for (SavedVersion& v : out)
    byVersion[v.version] = &v;

  // The changes kept: lines added and changed in id order, then the removed.
  for (const Row& row :
       db_->Query("SELECT version, change_kind, ITEMID, itemno, script, Category FROM "
                  "quote_item_history WHERE qtnno = ? AND version BETWEEN ? AND ? AND "
                  "change_kind IN (0, 1, 2) ORDER BY version, "
                  "CASE change_kind WHEN 2 THEN 1 ELSE 0 END, ITEMID",
                  {Value(qtnno), Value(static_cast<int32_t>(oldest)),
                   Value(static_cast<int32_t>(newest))})) {
    const auto it = byVersion.find(row[0].ToInt32());
    if (it == byVersion.end()) continue;
    const int kind = row[1].ToInt32();
    it->second->changes.push_back(
        {kind == kAdded     ? ItemChange::Kind::Added
         : kind == kChanged ? ItemChange::Kind::Changed
                            : ItemChange::Kind::Removed,
         row[2].ToInt32(), DescribeLine(row[3].ToText(), row[4].ToText(), row[5].ToText())});
  }

  // Versions of a release that copied every line: each against the one
  // before, told apart by id, an item whose version moved having changed.
  int firstCopy = INT_MAX, lastCopy = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (!changesKept[i]) {
      firstCopy = std::min(firstCopy, out[i].version);
      lastCopy = std::max(lastCopy, out[i].version);
    }
  if (lastCopy > 0) {
    std::map<int, std::map<int32_t, KeptLine>> lines;
    for (const Row& row : db_->Query(
             "SELECT version, ITEMID, rowversion, itemno, script, Category FROM "
             "quote_item_history WHERE qtnno = ? AND version BETWEEN ? AND ? AND change_kind IS "
             "NULL",
             {Value(qtnno), Value(static_cast<int32_t>(firstCopy - 1)),
              Value(static_cast<int32_t>(lastCopy))}))
      lines[row[0].ToInt32()][row[1].ToInt32()] = {
          row[2].ToInt32(), DescribeLine(row[3].ToText(), row[4].ToText(), row[5].ToText())};
    for (size_t i = 0; i < out.size(); ++i) {
      if (changesKept[i]) continue;
      const auto& now = lines[out[i].version];
      const auto& before = lines[out[i].version - 1];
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
  }

  return out;
}

RecordsetPtr QuoteStore::VersionItems(const std::string& qtnno, int version, ItemKind kind) {
  // Each line's latest row from the version's latest full copy to the
  // version, but for lines removed on the way.
  const Value q(qtnno), v(static_cast<int32_t>(version));
  const std::string from = "(SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ? "
                           "AND full_copy = 1 AND version <= ?)";
  auto rs = NewItemRecordset();
  for (Row& row :
       db_->Query("SELECT " + ItemColumns("h.") +
                      " FROM quote_item_history h WHERE h.qtnno = ? AND h.version BETWEEN " + from +
                      " AND ? AND COALESCE(h.change_kind, 0) <> 2 AND h.version = (SELECT "
                      "MAX(x.version) FROM quote_item_history x WHERE x.qtnno = h.qtnno AND "
                      "x.ITEMID = h.ITEMID AND x.version <= ?)" +
                      KindFilter(kind) + kItemOrder,
                  {q, q, v, v, v}))
    rs->AppendLoaded(std::move(row));
  rs->MoveFirst();
  return rs;
}

std::vector<LineChange> QuoteStore::VersionChanges(const std::string& qtnno, int version) {
  const auto earlier = db_->Query("SELECT MAX(version) FROM quote_saves WHERE qtnno = ? AND "
                                  "version < ?",
                                  {Value(qtnno), Value(static_cast<int32_t>(version))});
  const RecordsetPtr now = VersionItems(qtnno, version);
  const RecordsetPtr then = earlier.empty() || earlier[0][0].IsNull()
                                ? NewItemRecordset()
                                : VersionItems(qtnno, earlier[0][0].ToInt32());
  std::vector<size_t> fieldOf(kItemFields.size());
  for (size_t f = 0; f < fieldOf.size(); ++f)
    fieldOf[f] = f;
  std::map<int32_t, size_t> thenById;
  for (size_t r = 0; r < then->StoredCount(); ++r)
    thenById[then->StoredValue(r, kIdField).ToInt32()] = r;
  // The fields a line's name already says, or that no estimator reads.
  const auto told = [](size_t f) {
    return f == kDelItemField || f == kQtnnoField || f == kItemNoField || f == kScriptField ||
           f == kCategoryField || f == kAllowField || kItemFields[f].name == std::string("tag") ||
           kItemFields[f].name == std::string("subquote") ||
           kItemFields[f].name == std::string("Rev");
  };
  std::vector<LineChange> out;
  const auto compare = [&](const Recordset* before, size_t b, const Recordset* after, size_t a) {
    const Recordset& line = after ? *after : *before;
    const size_t rec = after ? a : b;
    LineChange change{!before  ? ItemChange::Kind::Added
                      : !after ? ItemChange::Kind::Removed
                               : ItemChange::Kind::Changed,
                      line.StoredValue(rec, kIdField).ToInt32(),
                      DescribeItem(line, rec, fieldOf),
                      {}};
    const std::string category = line.StoredValue(rec, kCategoryField).ToText();
    for (size_t f = kFirstData; f < kEndData; ++f) {
      const Value none;
      const Value& was = before ? before->StoredValue(b, f) : none;
      const Value& is = after ? after->StoredValue(a, f) : none;
      // A line added or removed is told by what it holds.
      const Value& held = before ? was : is;
      if (StoredAlike(was, is, f) ||
          ((!before || !after) && (told(f) || held.IsNull() || held.ToText().empty() ||
                                   (held.Type() != ValueType::Text && DoubleOf(held) == 0))))
        continue;
      change.fields.push_back({FieldWords(f, category),
                               before ? ShownValue(was, f, category) : std::string(),
                               after ? ShownValue(is, f, category) : std::string()});
    }
    if (change.kind != ItemChange::Kind::Changed || !change.fields.empty())
      out.push_back(std::move(change));
  };
  for (size_t r = 0; r < now->StoredCount(); ++r) {
    const auto it = thenById.find(now->StoredValue(r, kIdField).ToInt32());
    if (it == thenById.end()) {
      compare(nullptr, 0, now.get(), r);
    } else {
      compare(then.get(), it->second, now.get(), r);
      thenById.erase(it);
    }
  }
  for (const auto& [id, r] : thenById)
    compare(then.get(), r, nullptr, 0);
  return out;
}

std::optional<QuoteHeader> QuoteStore::VersionHeader(const std::string& qtnno, int version) {
  const std::string select =
      "SELECT " + HeaderColumns() + " FROM quote_header_history WHERE qtnno = ? ";
  auto rows = db_->Query(select + "AND version <= ? ORDER BY version DESC LIMIT 1",
                         {Value(qtnno), Value(static_cast<int32_t>(version))});
  if (rows.empty()) rows = db_->Query(select + "ORDER BY version LIMIT 1", {Value(qtnno)});
  if (rows.empty()) return GetQuote(qtnno); // never changed since the history began
  return ReadHeader(rows[0]);
}

void QuoteStore::KeepHeader(const QuoteHeader& header, int version, bool changed) {
  std::string insert =
      "INSERT INTO quote_header_history (version, changed, " + HeaderColumns() + ") VALUES (?, ?";
  for (size_t i = 0; i < kHeaderFields.size(); ++i)
    insert += ", ?";
  insert += ")";
  std::vector<Value> params{Value(static_cast<int32_t>(version)),
                            Value(static_cast<int32_t>(changed))};
  for (Value& value : HeaderValues(header))
    params.push_back(std::move(value));
  db_->Run(insert, params);
}

int QuoteStore::RecordHeader(const QuoteHeader& header, const std::optional<QuoteHeader>& stored) {
  const Value q(header.qtnno);
  const int version = LastVersion(header.qtnno);
  const bool kept =
      !db_->Query("SELECT 1 FROM quote_header_history WHERE qtnno = ? LIMIT 1", {q}).empty();
  if (!stored) { // a new quote: its header as made
    if (!kept) KeepHeader(header, version, false);
    return 0;
  }
  const std::vector<HeaderChange> changes = HeaderChanges(*stored, header);
  if (changes.empty()) return 0;
  if (!kept) KeepHeader(*stored, version, false); // as it was before its first change kept
  std::string note = "changed the header:";
  for (const HeaderChange& c : changes)
    note += " " + c.field + " " + c.before + " to " + c.after + ";";
  note.pop_back();
  InsertSave(header.qtnno, version + 1, note, options_.who, false, changes);
  KeepHeader(header, version + 1, true);
  return version + 1;
}

int QuoteStore::LastVersion(const std::string& qtnno) {
  const auto last = db_->Query("SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ?",
                               {Value(qtnno)});
  return static_cast<int>(DoubleOf(last.at(0).at(0)));
}

SaveSummary QuoteStore::RestoreVersion(const std::string& qtnno, int version) {
  if (db_->Query("SELECT 1 FROM quote_saves WHERE qtnno = ? AND version = ?",
                 {Value(qtnno), Value(static_cast<int32_t>(version))})
          .empty())
    throw Error(err::kInvalidCall,
                "Quote " + qtnno + " has no saved version " + std::to_string(version), kSource);
  const RecordsetPtr then = VersionItems(qtnno, version);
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
