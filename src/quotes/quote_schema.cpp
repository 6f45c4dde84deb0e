// The quote database's tables, made when missing, and the move of a
// database of an earlier release to this one.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

namespace belvane::data {

using namespace quote_rows;

namespace {

// Version 3: each save's identity beside its version, so that a save whose
// answer was lost on the way can be looked up. Versions saved before have
// none.
void AddSaveIdentity(QuoteDatabase& db) {
  if (!db.HasColumn("quote_saves", "save_id"))
    db.Run("ALTER TABLE quote_saves ADD COLUMN save_id TEXT");
  db.Run("CREATE UNIQUE INDEX IF NOT EXISTS quote_saves_save_id ON quote_saves(save_id)");
}

} // namespace

void QuoteStore::CreateSchema() {
  std::vector<std::string> schema;
  schema.push_back("CREATE TABLE IF NOT EXISTS belvane_schema (component TEXT PRIMARY KEY, "
                   "version INTEGER NOT NULL)");
  schema.push_back(
      "CREATE TABLE IF NOT EXISTS quotes ("
      "qtnno TEXT PRIMARY KEY, subquote TEXT, customer TEXT, vehicle TEXT, make TEXT, "
      "model_id TEXT, body_id TEXT, sched_type TEXT, sched_id TEXT, mta_id TEXT, third_id TEXT, "
      "rr_rate {real}, ra_rate {real}, pt_rate {real}, default_sched INTEGER, "
      "insurer_changed INTEGER, new_markup {real}, used_markup {real}, recore_markup {real}, "
      "aftermarket_markup {real}, old_new_markup {real}, old_used_markup {real}, "
      "old_recore_markup {real}, old_aftermarket_markup {real})");
  std::string items = "CREATE TABLE IF NOT EXISTS quote_items (";
  std::string history = "CREATE TABLE IF NOT EXISTS quote_item_history (version INTEGER NOT NULL";
  for (size_t i = 0; i < kItemFields.size(); ++i) {
    items += std::string(i ? ", " : "") + kItemFields[i].name + " " + kItemFields[i].sqlType;
    history += std::string(", ") + kItemFields[i].name + " " +
               (i == kIdField ? "INTEGER NOT NULL" : kItemFields[i].sqlType);
  }
  items += ", FOREIGN KEY (qtnno) REFERENCES quotes(qtnno) ON DELETE CASCADE)";
  history += ", PRIMARY KEY (qtnno, version, ITEMID))";
  schema.push_back(items);
  schema.push_back("CREATE INDEX IF NOT EXISTS quote_items_qtnno ON quote_items(qtnno)");
  schema.push_back(history);
  schema.push_back("CREATE TABLE IF NOT EXISTS quote_saves (qtnno TEXT NOT NULL, "
                   "version INTEGER NOT NULL, user_name TEXT, host_name TEXT, "
                   "saved_at {bigint} NOT NULL, note TEXT, PRIMARY KEY (qtnno, version))");
  schema.push_back("CREATE TABLE IF NOT EXISTS quote_leases (qtnno TEXT PRIMARY KEY, "
                   "user_name TEXT NOT NULL, host_name TEXT NOT NULL, token TEXT NOT NULL, "
                   "taken_at {bigint} NOT NULL, expires_at {bigint} NOT NULL)");
  db_->CreateSchema(schema);

  // A database of the first release has items without versions: they get
  // version 1; one of the second gets the saves' identities. A database of
  // a later release is left alone.
  const auto version = db_->Query("SELECT version FROM belvane_schema WHERE component = 'quotes'");
  if (!version.empty() && DoubleOf(version[0][0]) > kSchemaVersion)
    db_->Fail(err::kDataService,
              "this quote database was made by a later release of Belvane (its schema is version " +
                  version[0][0].ToText() + "; this release knows up to " +
                  std::to_string(kSchemaVersion) + "): use that release or later to open it");
  if (version.empty() || DoubleOf(version[0][0]) < kSchemaVersion) {
    InTransaction(*db_, {}, [&] {
      if (!db_->HasColumn("quote_items", "rowversion"))
        db_->Run("ALTER TABLE quote_items ADD COLUMN rowversion INTEGER NOT NULL DEFAULT 1");
      AddSaveIdentity(*db_);
      db_->Run("INSERT INTO belvane_schema (component, version) VALUES ('quotes', ?) "
               "ON CONFLICT (component) DO UPDATE SET version = excluded.version",
               {Value(static_cast<int32_t>(kSchemaVersion))});
    });
  }
}

} // namespace belvane::data
