#pragma once
// An edit session: the road a host takes around an editor call on a quote
// of the quote store, written once for every host.
//
//   QuoteEditSession session(store, "Q1004");
//   session.OnLeaseChange(...);       // told on the renewal thread
//   LeaseResult opened = session.Open();
//   if (!opened.taken) ... opened.Describe() says who edits it, until when
//   RecordsetPtr items = session.Load(ItemKind::Labour);
//   ... the editor over items ...
//   session.Save(*items);             // SaveConflict, LeaseTaken or Error
//   session.Close();                  // also in the destructor
//
// While the session holds the lease, a thread of its own renews it well
// within its duration, with a QuoteStore of its own on the same location
// (a store is never used by two threads), so a server that stalls never
// holds up the caller's thread: the open editor stays alive. When a renewal
// fails, or finds the lease taken by another workstation (it lapsed while
// this program could not renew it: a computer asleep, a server out of
// reach), the session says so in Status() and through the callback. A save
// checks the lease first and refuses, in words, to store over another
// holder's lease unless the estimator chose to. A save that fails leaves
// the record set as it was and the session open, so the host may try again
// or go back to the editor.

#include "quotes/quote_store.hpp"

#include <functional>
#include <memory>
#include <string>
#include <thread>

#pragma GCC visibility push(default)

namespace belvane {
namespace err {
// A save refused because another workstation holds the quote's edit lease
// now (3260, the data access error of a record locked by another user).
inline constexpr long kQuoteLeaseTaken = 3260;
} // namespace err
} // namespace belvane

namespace belvane::data {

// A save refused because the quote's edit lease was taken by another
// holder. Holder() is that holder's lease.
class LeaseTaken : public Error {
public:
  explicit LeaseTaken(LeaseResult holder);
  const LeaseResult& Holder() const noexcept { return holder_; }

private:
  LeaseResult holder_;
};

enum class LeaseState {
  Closed,      // not opened, refused when opened, or released
  Held,        // this session's, renewed
  Unconfirmed, // the last renewal failed (the database out of reach); tried again
  Lost,        // another holder has it
};

struct LeaseStatus {
  LeaseState state = LeaseState::Closed;
  // Held and Unconfirmed: this session's lease; Lost: the other holder's.
  Lease lease;
  std::string problem; // Unconfirmed: why the last renewal failed
  int attempts = 0;    // renewals tried since the session opened
  // In the estimator's words: "Quote Q1004 is being edited by jane on PC-2
  // since 09:14. If that program has stopped, ..." when lost, say.
  std::string Describe() const;
};

// What a save does where another save or another holder got there first.
struct SaveChoices {
  OnConflict onConflict = OnConflict::Refuse;
  // Store even though another holder has taken the lease (the estimator
  // chose to go on). The versions still refuse to overwrite a line another
  // save changed, as `onConflict` says.
  bool evenIfLeaseTaken = false;
};

class QuoteEditSession {
public:
  // Called on the session's renewal thread, never the caller's, each time
  // the lease's state changes. It must return quickly and must not wait for
  // the caller's thread or call this session; a GUI host posts what it
  // shows to its GUI thread (Qt: QMetaObject::invokeMethod(window, ...,
  // Qt::QueuedConnection)). It is never called once Close() has returned.
  using LeaseCallback = std::function<void(const LeaseStatus&)>;

  // A session on quote `qtnno` of `store`, which the caller's thread uses
  // (load and save). The store must outlive the session.
  QuoteEditSession(QuoteStore& store, std::string qtnno);
  ~QuoteEditSession(); // Close()
  QuoteEditSession(const QuoteEditSession&) = delete;
  QuoteEditSession& operator=(const QuoteEditSession&) = delete;

  const std::string& Qtnno() const noexcept { return qtnno_; }
  void OnLeaseChange(LeaseCallback callback);

  // Takes the quote's edit lease and starts renewing it. Refused
  // (taken false) while another holder has it: Describe() says who, since
  // when and when it frees itself; Open may then be called again. Once
  // opened, a session opens no more (error 5): a new edit takes a new one.
  LeaseResult Open();
  // The quote's items of one kind (the caller's store, the caller's thread).
  RecordsetPtr Load(ItemKind kind);
  // The lease as the last renewal left it; never waits for the database.
  LeaseStatus Status() const;
  // Asks the renewal thread to renew now rather than at its next turn;
  // returns at once.
  void RenewSoon();

  // Stores what changed in `items` (QuoteStore::SaveItems). First makes sure
  // the lease is still this session's: one another holder took is refused
  // with LeaseTaken unless `choices.evenIfLeaseTaken`. A conflict not
  // settled by `choices.onConflict` raises SaveConflict; any other failure
  // an Error. On every failure nothing is stored, `items` keeps every
  // change and the session stays open: the host may save again. Only on a
  // session opened with its lease taken.
  SaveSummary Save(Recordset& items, const SaveChoices& choices = {});

  // Stops renewing and releases the lease (on the renewal thread). Waits for
  // the release a few seconds at most: a server out of reach lets the lease
  // expire instead. Safe to call more than once.
  void Close();

private:
  struct Shared;
  QuoteStore& store_;
  std::string qtnno_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_; // renews the lease while opened
  bool opened_ = false;
};

} // namespace belvane::data

#pragma GCC visibility pop
