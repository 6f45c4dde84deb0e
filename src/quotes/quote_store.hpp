#pragma once
// The quote store: where a host keeps its quotes and their items. The
// location chooses the database: an SQLite file (the default, nothing to set
// up), or a PostgreSQL database shared by a shop's workstations for a
// location beginning "postgresql:" or "postgres:" (a URI, or a libpq
// connection string after the prefix), as for the catalogue.
//
// A host loads a quote's items into a record set, hands the record set to
// the editors, and stores back exactly what changed (new, changed and
// deleted records) in one transaction: all of it or nothing. Several
// programs may use one database at once:
//   - an edit lease reserves a quote for one editor (who, since when); it
//     is renewed while the editor is open, released on close, and expires
//     when its holder stops renewing it (a crash), so a quote is never
//     locked for ever;
//   - every stored item carries a version: a save that would change or
//     remove an item that another save changed or removed since it was
//     loaded is refused as a whole (SaveConflict, naming the lines), and the
//     record set keeps every change so the estimator loses nothing;
//   - every save is kept: the quote's saved versions (who, when, which lines
//     were added, changed or removed) can be listed, and an earlier
//     version's lines brought back as a new save.

#include "data/recordset.hpp"
#include "text/error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What this header declares is the shared library's public surface: exported,
// where everything else is hidden.
#pragma GCC visibility push(default)

namespace belvane {
namespace err {
// A save refused because lines it changes were changed or removed by another
// save since they were loaded (0x80040E38, the data access error of a row
// changed under an update).
inline constexpr long kQuoteConflict = -2147217864;
} // namespace err
} // namespace belvane

namespace belvane::data {

class QuoteDatabase;

// The context of a quote that the editors are opened with.
struct QuoteHeader {
  std::string qtnno;
  std::string subquote = "0";
  std::string customer;
  std::string vehicle; // e.g. "2019 Ford Ranger XLT Dual Cab Ute"
  std::string make;
  std::string modelId;
  std::string bodyId;
  std::string schedType = "NRMA";
  std::string schedId;
  std::string mtaId;
  std::string thirdId;
  double rrRate = 0, raRate = 0, ptRate = 0;
  bool defaultSched = false;
  bool insurerChanged = false;
  double newMarkup = 0, usedMarkup = 0, recoreMarkup = 0, afterMarketMarkup = 0;
  double oldNewMarkup = 0, oldUsedMarkup = 0, oldRecoreMarkup = 0, oldAfterMarketMarkup = 0;
};

enum class ItemKind { Labour, Parts, All };

// What a save did. `version` is the quote's saved version it made (0 when
// nothing changed and no version was kept).
struct SaveSummary {
  int inserted = 0;
  int updated = 0;
  int deleted = 0;
  int version = 0;
};

using Clock = std::chrono::system_clock;

// Who does something to a quote: the user's login name and the computer's
// host name.
struct Estimator {
  std::string user;
  std::string host;
  // The user and host this program runs as.
  static Estimator ThisProgram();
  // "jane on PC-2"
  std::string Describe() const;
};

// An edit lease on a quote.
struct Lease {
  std::string qtnno;
  Estimator holder;
  Clock::time_point since;
  std::string token; // tells this holder's lease from any other's
};

// The answer to a request for an edit lease: taken, or refused because
// `lease` (someone else's) holds the quote.
struct LeaseResult {
  bool taken = false;
  Lease lease;
  // "Quote Q1004 is being edited by jane on PC-2 since 09:14." for a
  // refusal.
  std::string Describe() const;
};

// A line of a refused save: what the estimator's save would do to it and
// what another save did to it since it was loaded.
struct ItemConflict {
  int32_t itemId = 0;
  std::string line;            // "Quote item 100 "Bonnet" (R&R)"
  bool removedByOther = false; // else changed by another save
  bool removedHere = false;    // this save deletes it (else changes it)
  // What this save changes is only the price the parts editor gave it with
  // today's markups as it opened (the host tells; the store cannot): not the
  // estimator's own change.
  bool repricedHere = false;
  std::string Describe() const;
};

class SaveConflict : public Error {
public:
  SaveConflict(const std::string& qtnno, std::vector<ItemConflict> conflicts);
  const std::vector<ItemConflict>& Conflicts() const noexcept { return conflicts_; }

private:
  std::vector<ItemConflict> conflicts_;
};

// What a save does with lines that another save changed or removed since
// they were loaded.
enum class OnConflict {
  Refuse,    // refuse the whole save (SaveConflict); nothing is stored
  KeepMine,  // store those lines as this record set has them
  KeepStored // leave those lines as stored; store the rest of the changes
};

// One saved version of a quote and what it changed.
struct ItemChange {
  enum class Kind { Added, Changed, Removed } kind;
  int32_t itemId = 0;
  std::string line; // as ItemConflict::line, from the version that has it
};

struct SavedVersion {
  int version = 0;
  Estimator by;
  Clock::time_point at;
  std::string note; // what the save was, e.g. "restored version 1"
  std::vector<ItemChange> changes;
};

struct QuoteStoreOptions {
  // How long an edit lease lasts without renewal; a holder renews it well
  // within this time.
  std::chrono::milliseconds leaseDuration = std::chrono::seconds(90);
  // How long an SQLite file busy with another program's write is waited for.
  std::chrono::milliseconds busyTimeout = std::chrono::seconds(10);
  // Who saves and takes leases through this store.
  Estimator who = Estimator::ThisProgram();
  // How long a PostgreSQL server lets this store's session sit in the middle
  // of a transaction (its workstation vanished mid-save) before it ends the
  // session, rolling the save back and freeing the quote; unless the server
  // or the location sets idle_in_transaction_session_timeout.
  std::chrono::milliseconds idleInTransactionTimeout = std::chrono::seconds(60);
};

class QuoteStore {
public:
  // Opens (and creates the tables of, when missing) the quote database at
  // `location`.
  explicit QuoteStore(const std::string& location, QuoteStoreOptions options = {});
  ~QuoteStore();
  QuoteStore(const QuoteStore&) = delete;
  QuoteStore& operator=(const QuoteStore&) = delete;

  // The location as given (an SQLite path or a PostgreSQL location).
  const std::string& Path() const { return path_; }
  // Where it is for a message: the file, or the database and its server
  // (never a password).
  std::string Where() const;
  bool IsShared() const; // a PostgreSQL database
  const QuoteStoreOptions& Options() const { return options_; }

  // The schema version this release writes; a database of a later one is
  // refused when opened.
  static constexpr int kSchemaVersion = 3;

  std::vector<QuoteHeader> ListQuotes();
  std::optional<QuoteHeader> GetQuote(const std::string& qtnno);
  // Inserts the quote, or updates its header in place (its items stay).
  void SaveQuote(const QuoteHeader& header);

  // A new record set of the quote's items (labour: categories R&R, RA and
  // PAINT; parts: PRT), ordered by item number then id, all unchanged. Its
  // field "rowversion" is each item's stored version.
  RecordsetPtr LoadItems(const std::string& qtnno, ItemKind kind);

  // The empty record set of quote items, with every field typed.
  static RecordsetPtr NewItemRecordset();

  // Stores what changed in `items` for quote `qtnno` in one transaction:
  // new records are inserted (and get their ITEMID), changed ones updated,
  // deleted ones removed, and the quote's new version is kept in its
  // history. A changed or deleted record whose item another save changed or
  // removed since it was loaded is a conflict, settled by `onConflict`; by
  // default the save raises SaveConflict naming every such line. On success
  // the record set's changes are accepted (with the new ids and versions).
  // On failure nothing is stored, the record set is left as it was and the
  // error says why.
  SaveSummary SaveItems(const std::string& qtnno, Recordset& items,
                        OnConflict onConflict = OnConflict::Refuse);

  // Edit leases. TakeLease takes the quote's lease for this store's
  // estimator unless another holder's lease is in force (an expired one is
  // taken over). RenewLease extends a lease held; false when it was lost
  // (it expired and another holder took it). ReleaseLease lets it go.
  LeaseResult TakeLease(const std::string& qtnno);
  bool RenewLease(const Lease& lease);
  void ReleaseLease(const Lease& lease);
  // The lease in force on the quote, if any.
  std::optional<Lease> CurrentLease(const std::string& qtnno);

  // The quote's saved versions, newest first, with what each changed.
  std::vector<SavedVersion> History(const std::string& qtnno);
  // The quote's items as a saved version left them (a record set as
  // LoadItems gives, all unchanged).
  RecordsetPtr VersionItems(const std::string& qtnno, int version, ItemKind kind = ItemKind::All);
  // Makes the quote's items those of `version` again, as a new save.
  SaveSummary RestoreVersion(const std::string& qtnno, int version);

private:
  void CreateSchema();
  void RenumberOutOfRangeIds(const std::string& qtnno);
  SaveSummary Save(const std::string& qtnno, Recordset& items, OnConflict onConflict,
                   const std::string& note);
  void RecordVersion(const std::string& qtnno, int version, const std::string& note,
                     const Estimator& by);
  // A save's identity and what it did, kept until it is known stored
  // (quote_save.cpp).
  struct SaveOutcome;
  struct Saves;
  SaveOutcome& StartOutcome(size_t idField, std::optional<size_t> versionField);
  void StampSave(const std::string& qtnno, int version);
  static SaveSummary Accept(Recordset& items, const SaveOutcome& outcome);
  std::optional<SaveSummary> SettleEarlier(const std::string& qtnno, Recordset& items,
                                           const std::string& shape);
  std::optional<int> StoredVersionOf(const std::string& qtnno, const std::string& saveId);
  std::unique_ptr<QuoteDatabase> db_;
  std::shared_ptr<Saves> saves_; // made at the first save
  std::string path_;
  QuoteStoreOptions options_;
};

} // namespace belvane::data

#pragma GCC visibility pop
