// Edit leases: one editor at a time on a quote, for as long as it renews.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <chrono>

namespace belvane::data {

using namespace quote_rows;

namespace {

// A lease from its row: user, host, token, taken and expiry times.
template <class Row> Lease LeaseOf(const std::string& qtnno, const Row& row) {
  return {
      qtnno, {row[0].ToText(), row[1].ToText()}, TimeOf(row[3]), row[2].ToText(), TimeOf(row[4])};
}

} // namespace

std::string LeaseResult::Describe() const {
  if (taken) return "Quote " + lease.qtnno + " is yours to edit.";
  return "Quote " + lease.qtnno + " is being edited by " + lease.holder.Describe() + " since " +
         TimeOfDay(lease.since) + ". If that program has stopped, the quote frees itself at " +
         // The minute it is free by, not the one it is still held in.
         TimeOfDay(std::chrono::ceil<std::chrono::minutes>(lease.expires)) + ".";
}

LeaseResult QuoteStore::TakeLease(const std::string& qtnno) {
  // A failure below keeps the token, so that asking again finds the lease
  // the server may have stored.
  std::string& kept = unsettledLeases_[qtnno];
  if (kept.empty()) kept = RandomToken();
  const std::string token = kept;
  // The holder found after the insert may have let go in between (on a
  // server, each statement sees what is committed when it starts): then
  // the quote is free and the request is made again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const auto rows = InTransaction(*db_, {}, [&] {
      db_->Run("DELETE FROM quote_leases WHERE qtnno = ? AND expires_at < {now}", {Value(qtnno)});
      db_->Run("INSERT INTO quote_leases (qtnno, user_name, host_name, token, taken_at, "
               "expires_at) VALUES (?, ?, ?, ?, {now}, {now} + ?) ON CONFLICT (qtnno) DO NOTHING",
               {Value(qtnno), Value(options_.who.user), Value(options_.who.host), Value(token),
                Value(static_cast<int32_t>(options_.leaseDuration.count()))});
      return db_->Query(
          "SELECT user_name, host_name, token, taken_at, expires_at FROM quote_leases "
          "WHERE qtnno = ?",
          {Value(qtnno)});
    });
    if (rows.empty()) continue;
    LeaseResult result;
    result.lease = LeaseOf(qtnno, rows[0]);
    result.taken = result.lease.token == token;
    unsettledLeases_.erase(qtnno);
    return result;
  }
  throw Error(err::kDataService,
              db_->Where() + ": the edit lease of quote " + qtnno +
                  " could not be taken: it was taken and let go again ten times; try again",
              kSource);
}

bool QuoteStore::RenewLease(const Lease& lease) {
  return db_->Run("UPDATE quote_leases SET expires_at = {now} + ? WHERE qtnno = ? AND token = ?",
                  {Value(static_cast<int32_t>(options_.leaseDuration.count())), Value(lease.qtnno),
                   Value(lease.token)}) == 1;
}

void QuoteStore::ReleaseLease(const Lease& lease) {
  try {
    db_->Run("DELETE FROM quote_leases WHERE qtnno = ? AND token = ?",
             {Value(lease.qtnno), Value(lease.token)});
  } catch (const Error&) {
    unsettledLeases_[lease.qtnno] = lease.token;
    throw;
  }
}

std::optional<Lease> QuoteStore::CurrentLease(const std::string& qtnno) {
  const auto rows =
      db_->Query("SELECT user_name, host_name, token, taken_at, expires_at FROM quote_leases "
                 "WHERE qtnno = ? AND expires_at >= {now}",
                 {Value(qtnno)});
  if (rows.empty()) return std::nullopt;
  return LeaseOf(qtnno, rows[0]);
}

} // namespace belvane::data
