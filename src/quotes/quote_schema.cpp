// The quote database's tables, made when missing, and the move of a
// database of an earlier release to this one.
#include "quotes/quote_header.hpp"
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
  // A database of this release has its tables: a workstation's role, which
  // may not make tables, opens it without trying to. A database of a later
  // release is left alone.
  if (db_->HasColumn("belvane_schema", "version")) {
    const auto current =
        db_->Query("SELECT version FROM belvane_schema WHERE component = 'quotes'");
    if (!current.empty() && DoubleOf(current[0][0]) == kSchemaVersion) return;
    if (!current.empty() && DoubleOf(current[0][0]) > kSchemaVersion)
      db_->Fail(err::kDataService,
                "this quote database was made by a later release of Belvane (its schema is "
                "version " +
                    current[0][0].ToText() + "; this release knows up to " +
                    std::to_string(kSchemaVersion) + "): use that release or later to open it");
  }
  // On a shop's server only the owner of the tables can make or move them.
  if (db_->Shared()) {
    const auto owner = db_->Query("SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid "
                                  "= to_regclass('quote_saves')");
    if (!owner.empty() && !owner[0][0].ToBool())
      db_->Fail(err::kDataService,
                "this quote database was made by an earlier release of Belvane, and only the "
                "owner of its tables can bring them up to this one: open it once as that owner "
                "(see \"Setting up a shop\" in the quote store's guide), then open it again");
  }
  std::vector<std::string> schema;
  schema.emplace_back("CREATE TABLE IF NOT EXISTS belvane_schema (component TEXT PRIMARY KEY, "
                      "version INTEGER NOT NULL)");
  schema.emplace_back(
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
  schema.emplace_back("CREATE INDEX IF NOT EXISTS quote_items_qtnno ON quote_items(qtnno)");
  schema.push_back(history);
  schema.emplace_back("CREATE TABLE IF NOT EXISTS quote_saves (qtnno TEXT NOT NULL, "
                      "version INTEGER NOT NULL, user_name TEXT, host_name TEXT, "
                      "saved_at {bigint} NOT NULL, note TEXT, PRIMARY KEY (qtnno, version))");
  schema.emplace_back("CREATE TABLE IF NOT EXISTS quote_leases (qtnno TEXT PRIMARY KEY, "
                      "user_name TEXT NOT NULL, host_name TEXT NOT NULL, token TEXT NOT NULL, "
                      "taken_at {bigint} NOT NULL, expires_at {bigint} NOT NULL)");
  db_->CreateSchema(schema);

  // A database of the first release has items without versions: they get
  // version 1; one of the second gets the saves' identities. A database of
  // a later release is left alone.
  const auto version = db_->Query("SELECT version FROM belvane_schema WHERE component = 'quotes'");
  if (version.empty() || DoubleOf(version[0][0]) < kSchemaVersion) {
    InTransaction(*db_, {}, [&] {
      if (!db_->HasColumn("quote_items", "rowversion"))
        db_->Run("ALTER TABLE quote_items ADD COLUMN rowversion INTEGER NOT NULL DEFAULT 1");
      MigrateHistoryToChanges();
      AddSaveIdentity(*db_);
      db_->Run("INSERT INTO belvane_schema (component, version) VALUES ('quotes', ?) "
               "ON CONFLICT (component) DO UPDATE SET version = excluded.version",
               {Value(static_cast<int32_t>(kSchemaVersion))});
    });
  }
}

// Schema 3: a version keeps what it changed rather than a copy of every
// line, the database's login beside the workstation's names, and the
// header's changes; on PostgreSQL the history is append-only. The versions
// an earlier release kept are marked as full copies (the columns' defaults),
// so they read as they were; no row of the history is rewritten.
void QuoteStore::MigrateHistoryToChanges() {
  const bool shared = db_->Shared();
  // Two programs bringing the tables up at once take turns.
  if (shared) db_->Query("SELECT pg_advisory_xact_lock(4242023)");
  if (!db_->HasColumn("quote_saves", "db_login")) {
    db_->Run("ALTER TABLE quote_saves ADD COLUMN db_login TEXT");
    db_->Run("ALTER TABLE quote_saves ADD COLUMN full_copy INTEGER NOT NULL DEFAULT 1");
    db_->Run("ALTER TABLE quote_saves ADD COLUMN changes_kept INTEGER NOT NULL DEFAULT 0");
    db_->Run("ALTER TABLE quote_saves ADD COLUMN header_changes TEXT");
    db_->Run("ALTER TABLE quote_item_history ADD COLUMN change_kind INTEGER");
  }
  db_->Run("CREATE INDEX IF NOT EXISTS quote_item_history_item ON quote_item_history "
           "(qtnno, ITEMID, version)");
  std::string headers = "CREATE TABLE IF NOT EXISTS quote_header_history (qtnno TEXT NOT NULL, "
                        "version INTEGER NOT NULL, changed INTEGER NOT NULL";
  for (size_t i = 1; i < kHeaderFields.size(); ++i)
    headers += std::string(", ") + kHeaderFields[i].column +
               (kHeaderFields[i].text     ? " TEXT"
                : kHeaderFields[i].number ? " {real}"
                                          : " INTEGER");
  db_->Run(headers + ", PRIMARY KEY (qtnno, version))");
  if (!shared) return;
  // The server refuses to change or remove what the history holds, whoever
  // asks (the owner can lift it: ALTER TABLE ... DISABLE TRIGGER), and
  // stamps each save with its login and clock, whatever a workstation says.
  db_->Run("CREATE OR REPLACE FUNCTION belvane_history_kept() RETURNS trigger LANGUAGE plpgsql "
           "AS $$ BEGIN RAISE EXCEPTION 'the history of the quotes is kept as saved: % on % "
           "refused', TG_OP, TG_TABLE_NAME USING ERRCODE = '42501'; END $$");
  db_->Run("CREATE OR REPLACE FUNCTION belvane_save_stamped() RETURNS trigger LANGUAGE plpgsql "
           "AS $$ BEGIN NEW.db_login := session_user; NEW.saved_at := {now}; RETURN NEW; END $$");
  for (const char* table : {"quote_saves", "quote_item_history", "quote_header_history"}) {
    const std::string t = table;
    db_->Run("DROP TRIGGER IF EXISTS belvane_kept ON " + t);
    db_->Run("CREATE TRIGGER belvane_kept BEFORE UPDATE OR DELETE ON " + t +
             " FOR EACH ROW EXECUTE FUNCTION belvane_history_kept()");
    db_->Run("DROP TRIGGER IF EXISTS belvane_kept_whole ON " + t);
    db_->Run("CREATE TRIGGER belvane_kept_whole BEFORE TRUNCATE ON " + t +
             " FOR EACH STATEMENT EXECUTE FUNCTION belvane_history_kept()");
  }
  // A line's row names a version that was saved (and so who saved it); the
  // rows kept before are not checked again.
  if (db_->Query("SELECT 1 FROM pg_constraint WHERE conname = 'quote_item_history_saved' AND "
                 "conrelid = to_regclass('quote_item_history')")
          .empty())
    db_->Run("ALTER TABLE quote_item_history ADD CONSTRAINT quote_item_history_saved FOREIGN KEY "
             "(qtnno, version) REFERENCES quote_saves (qtnno, version) NOT VALID");
  db_->Run("DROP TRIGGER IF EXISTS belvane_stamped ON quote_saves");
  db_->Run("CREATE TRIGGER belvane_stamped BEFORE INSERT ON quote_saves FOR EACH ROW EXECUTE "
           "FUNCTION belvane_save_stamped()");
}

} // namespace belvane::data
