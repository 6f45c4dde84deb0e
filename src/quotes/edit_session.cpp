// The edit session: the lease taken, renewed on a thread of its own and
// released; the save that checks the lease first.
#include "quotes/edit_session.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace belvane::data {

namespace {

constexpr const char* kSource = "Belvane.QuoteEditSession";

// How long Close waits for the lease to be released before it lets the
// renewal thread finish alone (the lease then goes when the release gets
// through, or expires).
constexpr auto kCloseWait = std::chrono::seconds(3);

std::string TakenText(const LeaseResult& holder) {
  return holder.Describe() +
         " Your edit lease lapsed while this program could not renew it, and that workstation "
         "took the quote, so your changes were not stored over theirs. Nothing you typed is lost.";
}

} // namespace

LeaseTaken::LeaseTaken(LeaseResult holder)
    : Error(err::kQuoteLeaseTaken, TakenText(holder), kSource), holder_(std::move(holder)) {}

std::string LeaseStatus::Describe() const {
  const std::string quote = "quote " + lease.qtnno;
  switch (state) {
  case LeaseState::Closed:
    return "Quote " + lease.qtnno + " is not open to edit.";
  case LeaseState::Held:
    return "Quote " + lease.qtnno + " is yours to edit.";
  case LeaseState::Unconfirmed:
    return "The edit lease of " + quote + " could not be renewed: " + problem +
           ". It is tried again; until then another workstation may take the quote once the "
           "lease lapses. Nothing you typed is lost.";
  case LeaseState::Lost:
    return LeaseResult{false, lease}.Describe() +
           " Your edit lease lapsed while this program could not renew it, and that workstation "
           "took the quote. Nothing you typed is lost.";
  }
  return {};
}

// What the caller's thread and the renewal thread share, kept alive by both
// (a renewal thread stuck on a server may outlive its session, and ends by
// itself once the server answers).
struct QuoteEditSession::Shared {
  std::string location;
  QuoteStoreOptions options;
  std::string qtnno;
  std::chrono::milliseconds every{};

  mutable std::mutex mutex; // guards everything below but the callback
  std::condition_variable wake;
  std::condition_variable finishedCv;
  bool stop = false;
  bool soon = false;
  bool finished = false;
  Lease mine; // this session's lease, as last taken
  LeaseStatus status;

  std::mutex callbackMutex; // held while the callback runs
  LeaseCallback callback;

  void Tell(const LeaseStatus& s) {
    const std::lock_guard hold(callbackMutex);
    if (callback) callback(s);
  }

  // One renewal: the lease extended, taken again when it was let go (it
  // lapsed and whoever took it let go), or found another holder's.
  LeaseStatus RenewOnce(std::unique_ptr<QuoteStore>& store, const Lease& held) const {
    LeaseStatus next;
    next.lease = held;
    try {
      if (!store) store = std::make_unique<QuoteStore>(location, options);
      if (store->RenewLease(held)) {
        next.state = LeaseState::Held;
        // As this computer's clock reckons it; the store keeps its own.
        next.lease.expires = Clock::now() + options.leaseDuration;
        return next;
      }
      const LeaseResult again = store->TakeLease(qtnno);
      next.state = again.taken ? LeaseState::Held : LeaseState::Lost;
      next.lease = again.lease;
    } catch (const std::exception& e) {
      // The connection may be in any state: the next turn opens afresh.
      store.reset();
      const auto* error = dynamic_cast<const Error*>(&e);
      next.state = LeaseState::Unconfirmed;
      next.problem = error ? error->Description() : e.what();
    }
    return next;
  }

  void Run() {
    std::unique_ptr<QuoteStore> store; // opened on the first renewal
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait_for(lock, every, [this] { return stop || soon; });
      if (stop) break;
      soon = false;
      const Lease held = mine;
      lock.unlock();
      LeaseStatus next = RenewOnce(store, held);
      lock.lock();
      if (stop) break;
      if (next.state == LeaseState::Held) mine = next.lease;
      const bool changed = next.state != status.state || next.lease.token != status.lease.token;
      next.attempts = status.attempts + 1;
      status = next;
      if (changed) {
        lock.unlock();
        Tell(next);
        lock.lock();
      }
    }
    const Lease held = mine;
    lock.unlock();
    try {
      if (!store) store = std::make_unique<QuoteStore>(location, options);
      store->ReleaseLease(held);
    } catch (const std::exception&) {
      // Out of reach: the lease expires instead.
    }
    store.reset();
    lock.lock();
    finished = true;
    finishedCv.notify_all();
  }
};

QuoteEditSession::QuoteEditSession(QuoteStore& store, std::string qtnno)
    : store_(store), qtnno_(std::move(qtnno)), shared_(std::make_shared<Shared>()) {
  shared_->qtnno = qtnno_;
  shared_->status.lease.qtnno = qtnno_;
}

QuoteEditSession::~QuoteEditSession() { Close(); }

void QuoteEditSession::OnLeaseChange(LeaseCallback callback) {
  const std::lock_guard hold(shared_->callbackMutex);
  shared_->callback = std::move(callback);
}

LeaseResult QuoteEditSession::Open() {
  bool closed = false;
  {
    const std::lock_guard lock(shared_->mutex);
    closed = shared_->stop;
  }
  if (opened_ || closed)
    throw Error(err::kInvalidCall,
                "Quote " + qtnno_ +
                    " is open in this session already, or was: a session opens "
                    "once; begin another.",
                kSource);
  LeaseResult taken = store_.TakeLease(qtnno_);
  if (!taken.taken) return taken;
  opened_ = true;
  Shared& s = *shared_;
  s.location = store_.Path();
  s.options = store_.Options();
  s.every = std::max<std::chrono::milliseconds>(s.options.leaseDuration / 3,
                                                std::chrono::milliseconds(50));
  {
    const std::lock_guard lock(s.mutex);
    s.mine = taken.lease;
    s.status.state = LeaseState::Held;
    s.status.lease = taken.lease;
  }
  thread_ = std::thread([shared = shared_] { shared->Run(); });
  return taken;
}

RecordsetPtr QuoteEditSession::Load(ItemKind kind) { return store_.LoadItems(qtnno_, kind); }

LeaseStatus QuoteEditSession::Status() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

void QuoteEditSession::RenewSoon() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->soon = true;
  }
  shared_->wake.notify_all();
}

SaveSummary QuoteEditSession::Save(Recordset& items, const SaveChoices& choices) {
  if (!opened_)
    throw Error(err::kInvalidCall,
                "Quote " + qtnno_ + " was not opened to edit, so this session stores nothing.",
                kSource);
  const auto mine = [this] {
    const std::lock_guard lock(shared_->mutex);
    return shared_->mine;
  };
  // The renewal thread's word may be a turn old: the lease is asked after
  // here. Only the renewal thread takes it again, so the two never race
  // for it.
  if (!store_.RenewLease(mine())) {
    const std::optional<Lease> current = store_.CurrentLease(qtnno_);
    RenewSoon(); // takes it again if free, else tells the new holder
    if (current && current->token != mine().token && !choices.evenIfLeaseTaken)
      throw LeaseTaken(LeaseResult{false, *current});
  }
  return store_.SaveItems(qtnno_, items, choices.onConflict);
}

void QuoteEditSession::Close() {
  if (!opened_) return;
  opened_ = false;
  Shared& s = *shared_;
  {
    const std::lock_guard lock(s.mutex);
    s.stop = true;
  }
  s.wake.notify_all();
  {
    // Waits for a callback under way; none follows.
    const std::lock_guard hold(s.callbackMutex);
    s.callback = nullptr;
  }
  bool finished = false;
  {
    std::unique_lock lock(s.mutex);
    finished = s.finishedCv.wait_for(lock, kCloseWait, [&s] { return s.finished; });
    s.status.state = LeaseState::Closed;
  }
  if (finished)
    thread_.join();
  else
    thread_.detach(); // it holds its share of the state and ends by itself
}

} // namespace belvane::data
