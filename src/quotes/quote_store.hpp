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
//   - every save is kept: the quote's saved versions (who, by the
//     workstation's word and by the database's login, when, which lines
//     were added, changed or removed, which header fields changed) can be
//     listed a page at a time, and an earlier version's lines brought back
//     as a new save. A version keeps what it changed, not a copy of every
//     line; on PostgreSQL the server refuses to change or remove history.

#include "data/recordset.hpp"
#include "text/error.hpp"

#include <chrono>
#include <cstdint>
#include <map>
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
  // Of the updated lines, those another save had changed in other fields
  // since they were loaded: both changes are stored, with no question.
  int merged = 0;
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
  // Until when it holds without a renewal: a holder that stopped (a crash)
  // lets go of the quote then. The database's clock, as `since`.
  Clock::time_point expires;
};

// The answer to a request for an edit lease: taken, or refused because
// `lease` (someone else's) holds the quote.
struct LeaseResult {
  bool taken = false;
  Lease lease;
  // "Quote Q1004 is being edited by jane on PC-2 since 09:14. If that
  // program has stopped, the quote frees itself at 09:20." for a refusal.
  std::string Describe() const;
};

// A field that this save and another save since it was loaded both
// changed, to different values.
struct FieldConflict {
  std::string field;  // in the editors' words: "Repair hours", "Unit price"
  std::string stored; // as the other save left it, as the editors show it
  std::string yours;  // as this save would store it
};

// A line of a refused save: what the estimator's save would do to it and
// what another save did to it since it was loaded. A line another save
// changed only in fields this save left alone is no conflict: both
// changes are stored.
struct ItemConflict {
  int32_t itemId = 0;
  std::string line;            // "Quote item 100 "Bonnet" (repair)"
  bool removedByOther = false; // else changed by another save
  bool removedHere = false;    // this save deletes it (else changes it)
  // What this save changes is only the price the parts editor gave it with
  // today's markups as it opened (the host tells; the store cannot): not the
  // estimator's own change.
  bool repricedHere = false;
  // The fields both changed (a line changed on both sides).
  std::vector<FieldConflict> fields;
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

// A field of the quote's header that a version changed, in the estimator's
// words: {"R&R rate", "55", "60"}.
struct HeaderChange {
  std::string field;
  std::string before;
  std::string after;
};

// What a saved version did to one line, field by field in the editors'
// words with the values as they show them: {"Repair hours", "1.50",
// "2.00"}. A line added has no values before, a line removed none after.
struct LineChange {
  ItemChange::Kind kind = ItemChange::Kind::Changed;
  int32_t itemId = 0;
  std::string line; // as ItemConflict::line
  std::vector<HeaderChange> fields;
};

struct SavedVersion {
  int version = 0;
  // Who the workstation says saved it (its user and computer names).
  Estimator by;
  // Who the database knows saved it: the PostgreSQL login (set by the
  // server, whatever the workstation claims), or for an SQLite file the
  // operating system's login of the program. Empty for versions saved by a
  // release that did not keep it.
  std::string login;
  Clock::time_point at;
  std::string note; // what the save was, e.g. "restored version 1"
  std::vector<ItemChange> changes;
  std::vector<HeaderChange> header; // a save of the header: the fields it changed
};

// A page of a quote's history: the `count` newest versions older than
// `before` (0: from the newest).
struct HistoryPage {
  int before = 0;
  int count = 50;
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
  // Inserts the quote, or updates its header in place (its items stay). A
  // changed header is a new version in the history, which keeps the header
  // and says which fields changed; SaveQuote returns that version (0 when
  // the quote is new or nothing changed).
  int SaveQuote(const QuoteHeader& header);
  // Makes a new quote of `header` (what it may hold: quotes/header_rules.hpp)
  // as the quote's first saved version, "made the quote", whose header
  // changes say what it was made with. Refused with HeaderRefused, storing
  // nothing, for a header HeaderRefusals refuses or a quote number another
  // quote has (one made meanwhile on another workstation too). Returns the
  // version.
  int MakeQuote(const QuoteHeader& header);
  // Changes a stored quote's header to `header` as a new version (its
  // items stay). A markup that changes keeps the one it replaces as its
  // previous markup (the previous markups of `header` are not looked at),
  // so the parts editor, opened next to edit, prices afresh the parts that
  // were priced with the markup replaced and tells the estimator so.
  // Refused with HeaderRefused, storing nothing, for what HeaderRefusals
  // refuses of the fields that change (what the quote holds already is
  // kept), and for a quote not stored. Returns the version (0: nothing
  // changed).
  int ChangeHeader(const QuoteHeader& header);

  // A new record set of the quote's items (labour: categories R&R, RA and
  // PAINT; parts: PRT), ordered by item number then id, all unchanged. Its
  // field "rowversion" is each item's stored version.
  RecordsetPtr LoadItems(const std::string& qtnno, ItemKind kind);

  // The empty record set of quote items, with every field typed.
  static RecordsetPtr NewItemRecordset();

  // Why `location` is not a quote database to open, in the estimator's
  // words ("" when it is one, or may become one: a PostgreSQL location).
  // A file is only read: one that is something else stays as it was.
  static std::string WhyNotQuoteDatabase(const std::string& location);

  // Stores what changed in `items` for quote `qtnno` in one transaction:
  // new records are inserted (and get their ITEMID), changed ones updated
  // (only the fields this session changed, against the values it loaded),
  // deleted ones removed, and the quote's new version is kept in its
  // history. A field that another save changed too since the record was
  // loaded, to another value, is a conflict, as is a record deleted here
  // and changed there, or changed here and removed there; they are settled
  // by `onConflict` (KeepStored keeps the other save's value of each such
  // field, or its line); by default the save raises SaveConflict naming
  // every such line and field. On success the record set's changes are
  // accepted (with the new ids and versions, and the other save's values
  // of the fields this save left alone).
  // On failure nothing is stored, the record set is left as it was and the
  // error says why.
  SaveSummary SaveItems(const std::string& qtnno, Recordset& items,
                        OnConflict onConflict = OnConflict::Refuse);

  // Whether another program may have changed the quotes since the last
  // call (false at the first): an SQLite file's data version (which any
  // other program's write moves, a lease's too); on PostgreSQL the server's
  // notices of other workstations' saves, and every 15 seconds a look at
  // the quotes, their saves and items for what notices miss. Cheap enough
  // to ask every second on the caller's thread. A server out of reach
  // raises the store's error, in the estimator's words.
  bool ChangedElsewhere();

  // Edit leases. TakeLease takes the quote's lease for this store's
  // estimator unless another holder's lease is in force (an expired one is
  // taken over). RenewLease extends a lease held; false when it was lost
  // (it expired and another holder took it). ReleaseLease lets it go. A
  // host editing a quote uses QuoteEditSession (quotes/edit_session.hpp),
  // which renews off the caller's thread and tells when a lease is lost.
  LeaseResult TakeLease(const std::string& qtnno);
  bool RenewLease(const Lease& lease);
  void ReleaseLease(const Lease& lease);
  // The lease in force on the quote, if any.
  std::optional<Lease> CurrentLease(const std::string& qtnno);

  // The quote's saved versions, newest first, with what each changed: all
  // of them, or one page.
  std::vector<SavedVersion> History(const std::string& qtnno);
  std::vector<SavedVersion> History(const std::string& qtnno, HistoryPage page);
  // The quote's items as a saved version left them (a record set as
  // LoadItems gives, all unchanged).
  RecordsetPtr VersionItems(const std::string& qtnno, int version, ItemKind kind = ItemKind::All);
  // What version `version` did to each line against the version before it.
  std::vector<LineChange> VersionChanges(const std::string& qtnno, int version);
  // The quote's header as it was at a saved version (none for a quote not
  // stored). A quote whose header changed before its history kept headers
  // gives, for versions before its first kept change, the header as that
  // change found it.
  std::optional<QuoteHeader> VersionHeader(const std::string& qtnno, int version);
  // Makes the quote's items those of `version` again, as a new save (its
  // header stays as it is).
  SaveSummary RestoreVersion(const std::string& qtnno, int version);

private:
  void CreateSchema();
  void MigrateHistoryToChanges();
  void RenumberOutOfRangeIds(const std::string& qtnno);
  SaveSummary Save(const std::string& qtnno, Recordset& items, OnConflict onConflict,
                   const std::string& note);
  // Inside a save's transaction: the quote's items as the save left them
  // become `version`.
  void RecordVersion(const std::string& qtnno, int version, const std::string& note,
                     const Estimator& by);
  // Inside SaveQuote's transaction: keeps the header saved, and makes a
  // version of a change; returns that version (0: none).
  int RecordHeader(const QuoteHeader& header, const std::optional<QuoteHeader>& stored);
  // Inside a transaction: the header as it is at `version`.
  void KeepHeader(const QuoteHeader& header, int version, bool changed);
  // The quote's newest saved version (0: none).
  int LastVersion(const std::string& qtnno);
  void InsertSave(const std::string& qtnno, int version, const std::string& note,
                  const Estimator& by, bool fullCopy, const std::vector<HeaderChange>& header);
  // A save's identity and what it did, kept until it is known stored
  // (quote_save.cpp).
  struct SaveOutcome;
  struct Saves;
  SaveOutcome& StartOutcome(size_t idField, std::optional<size_t> versionField);
  // The identity of the save whose version InsertSave records ("" for
  // versions of no save's own: a header change, the first copy).
  std::string savingId_;
  // Per quote, the token of a lease taken or let go whose answer was lost:
  // the next TakeLease asks with it, so that a lease this store may hold is
  // its own again instead of a stranger's for the rest of its time.
  std::map<std::string, std::string> unsettledLeases_;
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
