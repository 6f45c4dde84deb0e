#pragma once
// Reading rows on a second thread: a service's reader steps its query on a
// worker thread while the calling thread hands the rows, in order, to the
// loader's sink. The editors' grids and forms belong to the calling thread,
// so the sink always runs there; only the reading moves.

#include "catalogue/catalogue.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace belvane::data {

// Given to a reader: each row's values are packed, one after another, into
// the bytes BeginRow gives (with the Pack functions below), then EndRow
// hands the row on; it returns false once the sink has asked to stop, when
// the reader should stop too. The sink gets views of the packed values.
class RowTaker {
public:
  virtual ~RowTaker() = default;
  virtual std::string& BeginRow(std::uint32_t values) = 0;
  virtual bool EndRow() = 0;
};

// A row's packed values: each is its type (one byte, a ValueType: Null,
// Long, Double or Text), then its value as it lies in memory (a text: its
// 32-bit length, then its bytes).
template <typename T> void PackRaw(std::string& out, T x) {
  char raw[sizeof x];
  std::memcpy(raw, &x, sizeof x);
  out.append(raw, sizeof x);
}

// Runs `read` on a worker thread, handing the rows it takes to `sink` on the
// calling thread in the order read, a batch at a time through a small
// bounded queue. The worker is the only thread that reads while `read`
// runs, and has finished when this returns, so a connection that `read`
// uses is never used by two threads at once.
//
// The outcome is the one of reading on the calling thread:
//  - `sink` returning false stops the reading; nothing more reaches it, and
//    a failure the reader met after that point is not reported;
//  - an error raised by `read` reaches the caller after every row read
//    before it has gone to `sink`;
//  - an error raised by `sink` stops the reading and reaches the caller.
// When no thread can be started, `read` runs on the calling thread.
// A row's views, and the texts they show, last until the sink returns: the
// batch they lie in is then handed back to the reader.
void ReadAhead(const std::function<void(RowTaker& take)>& read,
               const CatalogueDataObject::RowViewSink& sink);

// A sink of views that hands `sink` each row as values (made from the
// views, the room of their texts reused from row to row), for a service
// that reads in place and must still serve a sink of values.
CatalogueDataObject::RowViewSink AsValues(const CatalogueDataObject::RowSink& sink);

} // namespace belvane::data
