#pragma once
// Reading rows on a second thread: a service's reader steps its query on a
// worker thread while the calling thread hands the rows, in order, to the
// loader's sink. The editors' grids and forms belong to the calling thread,
// so the sink always runs there; only the reading moves.

#include "data/catalogue.hpp"

#include <functional>
#include <vector>

namespace belvane::data {

// Given to a reader: takes the values of one row (moving them out; the
// vector keeps its size, its values left to be overwritten by the next
// row) and returns false once the sink has asked to stop, when the reader
// should stop too.
using RowTaker = std::function<bool(std::vector<Value>& row)>;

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
void ReadAhead(const std::function<void(const RowTaker& take)>& read,
               const CatalogueDataObject::RowSink& sink);

} // namespace belvane::data
