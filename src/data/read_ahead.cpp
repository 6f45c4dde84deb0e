#include "data/read_ahead.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace belvane::data {

namespace {

// Rows travel in batches so that the two threads meet once per batch, not
// once per row; a few batches in flight keep both busy without holding
// much of a large catalogue at once.
constexpr size_t kBatchRows = 256;
constexpr size_t kBatchesInFlight = 4;

struct Batch {
  std::vector<std::vector<Value>> rows; // the first `used` are this batch's
  size_t used = 0;
};

class Pipe {
public:
  // Worker side: the batch being filled.
  Batch& Filling() { return filling_; }

  // Worker side: hands the filled batch over (waiting while the queue is
  // full) and starts a new one, reusing a batch the sink is done with.
  // False when the sink has stopped.
  bool Send() {
    std::unique_lock lock(m_);
    spaceOrStop_.wait(lock, [this] { return full_.size() < kBatchesInFlight || stopped_; });
    if (stopped_) return false;
    full_.push_back(std::move(filling_));
    filling_ = Batch();
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    rowsOrDone_.notify_one();
    return true;
  }

  // Worker side: the reading is over (`error` set when it failed).
  void Finish(std::exception_ptr error) {
    {
      std::lock_guard lock(m_);
      if (!stopped_ && filling_.used > 0) full_.push_back(std::move(filling_));
      error_ = std::move(error);
      done_ = true;
    }
    rowsOrDone_.notify_one();
  }

  bool Stopped() const { return stoppedFlag_.load(std::memory_order_relaxed); }

  // Calling side: the next batch; false when the reading is over and every
  // batch has been taken.
  bool Receive(Batch& batch) {
    std::unique_lock lock(m_);
    if (batch.rows.size() > 0) {
      batch.used = 0;
      spare_.push_back(std::move(batch));
      batch = Batch();
    }
    rowsOrDone_.wait(lock, [this] { return !full_.empty() || done_; });
    if (full_.empty()) return false;
    batch = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    spaceOrStop_.notify_one();
    return true;
  }

  // Calling side: the sink stopped (or failed); the reader is told to stop.
  void Stop() {
    {
      std::lock_guard lock(m_);
      stopped_ = true;
      stoppedFlag_.store(true, std::memory_order_relaxed);
    }
    spaceOrStop_.notify_one();
  }

  // Calling side, once the worker has finished: what the reader raised.
  std::exception_ptr Error() const { return error_; }

private:
  std::mutex m_;
  std::condition_variable rowsOrDone_, spaceOrStop_;
  std::deque<Batch> full_;
  std::vector<Batch> spare_;
  Batch filling_;
  bool done_ = false, stopped_ = false;
  std::atomic<bool> stoppedFlag_{false};
  std::exception_ptr error_;
};

} // namespace

void ReadAhead(const std::function<void(const RowTaker& take)>& read,
               const CatalogueDataObject::RowSink& sink) {
  Pipe pipe;
  const RowTaker take = [&pipe](std::vector<Value>& row) {
    Batch& b = pipe.Filling();
    if (b.used == b.rows.size()) b.rows.emplace_back();
    std::vector<Value>& slot = b.rows[b.used++];
    slot.swap(row);
    row.resize(slot.size());
    if (b.used == kBatchRows && !pipe.Send()) return false;
    return !pipe.Stopped();
  };

  std::thread worker;
  try {
    worker = std::thread([&] {
      std::exception_ptr error;
      try {
        read(take);
      } catch (...) {
        error = std::current_exception();
      }
      pipe.Finish(std::move(error));
    });
  } catch (const std::system_error&) {
    // No second thread to be had: read here, each row straight to the sink.
    read([&sink](std::vector<Value>& row) { return sink(row); });
    return;
  }

  bool stopped = false;
  try {
    Batch batch;
    while (!stopped && pipe.Receive(batch)) {
      for (size_t i = 0; i < batch.used; ++i) {
        if (!sink(batch.rows[i])) {
          stopped = true;
          break;
        }
      }
    }
  } catch (...) {
    pipe.Stop();
    worker.join();
    throw;
  }
  if (stopped) pipe.Stop();
  worker.join();
  if (!stopped && pipe.Error()) std::rethrow_exception(pipe.Error());
}

} // namespace belvane::data
