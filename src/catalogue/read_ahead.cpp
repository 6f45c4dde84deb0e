#include "catalogue/read_ahead.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <string>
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

// A batch's rows travel packed in one block of bytes (RowTaker): the reader
// writes it from front to back and the caller reads it so, rather than
// the two threads passing values and texts to and fro across the cores'
// caches.
struct Batch {
  std::string bytes;
  size_t rows = 0;
};

template <typename T> T Read(const char*& p) {
  T x;
  std::memcpy(&x, p, sizeof x);
  p += sizeof x;
  return x;
}

// Calling side: views of the values of the next row packed at `p`, into
// `row` (its room reused); returns where the row after it starts. Nothing
// is copied: the texts are read where the reader packed them.
const char* View(const char* p, std::vector<FieldView>& row) {
  row.resize(Read<std::uint32_t>(p));
  for (FieldView& v : row) {
    switch (static_cast<ValueType>(*p++)) {
    case ValueType::Null:
    case ValueType::Boolean: // never packed: SQLite gives neither
    case ValueType::Integer:
      v = FieldView();
      break;
    case ValueType::Long:
      v = FieldView(Read<std::int32_t>(p));
      break;
    case ValueType::Double:
      v = FieldView(Read<double>(p));
      break;
    case ValueType::Text: {
      const auto size = Read<std::uint32_t>(p);
      v = FieldView(std::string_view(p, size));
      p += size;
      break;
    }
    }
  }
  return p;
}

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
      if (!stopped_ && filling_.rows > 0) full_.push_back(std::move(filling_));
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
    if (batch.bytes.capacity() > 0) {
      batch.bytes.clear();
      batch.rows = 0;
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

// Packs rows into the batch being filled, handing it over when full.
class BatchTaker final : public RowTaker {
public:
  explicit BatchTaker(Pipe& pipe) : pipe_(pipe) {}
  std::string& BeginRow(std::uint32_t values) override {
    std::string& bytes = pipe_.Filling().bytes;
    PackRaw(bytes, values);
    return bytes;
  }
  bool EndRow() override {
    if (++pipe_.Filling().rows == kBatchRows && !pipe_.Send()) return false;
    return !pipe_.Stopped();
  }

private:
  Pipe& pipe_;
};

// Without a second thread: each row to the sink as soon as it is packed.
class DirectTaker final : public RowTaker {
public:
  explicit DirectTaker(const CatalogueDataObject::RowViewSink& sink) : sink_(sink) {}
  std::string& BeginRow(std::uint32_t values) override {
    bytes_.clear();
    PackRaw(bytes_, values);
    return bytes_;
  }
  bool EndRow() override {
    View(bytes_.data(), row_);
    return sink_(row_);
  }

private:
  const CatalogueDataObject::RowViewSink& sink_;
  std::string bytes_;
  std::vector<FieldView> row_;
};

} // namespace

CatalogueDataObject::RowViewSink AsValues(const CatalogueDataObject::RowSink& sink) {
  return [&sink, values = std::vector<Value>()](std::span<const FieldView> row) mutable {
    values.resize(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      if (const std::string_view* text = row[i].TextIf())
        values[i].SetText(*text);
      else
        values[i] = row[i].ToValue();
    }
    return sink(values);
  };
}

void ReadAhead(const std::function<void(RowTaker& take)>& read,
               const CatalogueDataObject::RowViewSink& sink) {
  Pipe pipe;
  BatchTaker take(pipe);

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
    DirectTaker direct(sink);
    read(direct);
    return;
  }

  bool stopped = false;
  try {
    Batch batch;
    std::vector<FieldView> row;
    while (!stopped && pipe.Receive(batch)) {
      const char* p = batch.bytes.data();
      for (size_t i = 0; i < batch.rows; ++i) {
        p = View(p, row);
        if (!sink(row)) {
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
