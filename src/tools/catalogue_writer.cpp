/*
 * Writes a new SQLite catalogue into a private file beside the target and moves it into place only
 * on Commit. The constructor clears a leftover, creates the file exclusively, opens it and creates
 * the tables inside one open transaction. Insert prepares one statement per table on first use and
 * reuses it for every later row. Commit adds the indexes, commits, closes the connection and
 * renames the file, and the destructor removes the file if that never happened.
 */
#include "tools/catalogue_writer.hpp"

#include "catalogue/catalogue.hpp"
#include "db/sqlite_db.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"
#include "tools/catalogue_schema.hpp"
#include "tools/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace belvane::data::tools {

SqliteCatalogueWriter::SqliteCatalogueWriter(std::string path, std::vector<std::string> omitTables)
    : name_(std::move(path)), path_(CatalogueFileTarget(name_)), partial_(path_ + ".partial"),
      omit_(std::move(omitTables)) {
  // Cleared first because the exclusive create below fails if anything is already at that name.
  RemoveLeftover(name_, partial_); // of an earlier run that stopped
  // Made here, so that what is removed or renamed later is this run's own.
  const int fd =
      ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw Error(err::kDataService,
                "Catalogue " + name_ + ": cannot create " + partial_ + ": " + std::strerror(errno),
                sqlite::kSource);
  ::close(fd);
  made_ = true;
  try {
    db_ = std::make_unique<sqlite::Database>(partial_, sqlite::Database::Mode::Create);
    // The file is not in place until Commit, so a crash loses nothing: no
    // journal is needed while it is written.
    db_->Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    CreateCatalogueTables(*db_, omit_);
  } catch (...) {
    db_.reset();
    ::unlink(partial_.c_str());
    throw;
  }
}

SqliteCatalogueWriter::~SqliteCatalogueWriter() {
  // Statements are finalized before their connection closes.
  inserts_.clear();
  db_.reset();
  if (made_) ::unlink(partial_.c_str());
}

void SqliteCatalogueWriter::Insert(std::string_view table, const std::vector<Value>& row) {
  for (const std::string& omitted : omit_)
    if (text::EqualsNoCase(omitted, table)) return;
  auto it = inserts_.find(table);
  if (it == inserts_.end()) {
    const TableDef* def = FindCatalogueTable(table);
    if (!def) db_->Fail(err::kNoSuchTable, "no such catalogue table: " + std::string(table));
    const std::string sql = InsertSql(*def);
    // The map's std::less<> lets the lookup above use the string_view without building a string.
    it = inserts_.emplace(std::string(table), std::make_unique<sqlite::Statement>(*db_, sql)).first;
  }
  sqlite::Statement& st = *it->second;
  // A row needs exactly one value per column, because InsertSql lists every column of the table.
  if (row.size() != static_cast<size_t>(st.ParameterCount()))
    db_->Fail(err::kInvalidCall,
              "a row of " + std::string(table) + " has " + std::to_string(row.size()) + " values");
  for (size_t i = 0; i < row.size(); ++i)
    st.Bind(static_cast<int>(i + 1), row[i]);
  st.Step();
  st.Reset();
}

void SqliteCatalogueWriter::Commit() {
  // Indexes are built after all rows are in, inside the same transaction.
  CreateCatalogueIndexes(*db_);
  db_->Exec("COMMIT");
  inserts_.clear();
  db_.reset();
  // The target is checked again right before the rename, as it may have changed while rows were
  // written.
  CheckStillReplaceable(name_, path_);
  if (::rename(partial_.c_str(), path_.c_str()) != 0)
    throw Error(err::kDataService,
                "Catalogue " + name_ +
                    ": cannot put the new file in place: " + std::strerror(errno),
                sqlite::kSource);
  // Cleared so the destructor does not unlink the name, which no longer belongs to this writer.
  made_ = false;
}

} // namespace belvane::data::tools
