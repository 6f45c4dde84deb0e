#pragma once
// Pieces the benchmark programs share: the thread's processor clock (the
// machines these run on are shared, and the wall clock there measures the
// neighbours as much as the code), the wall clock for the phases that use
// two threads, and the plain text scan searches are
// measured against.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace belvane::bench {

// A processor-time clock of clock_gettime: the calling thread's
// (ThreadClock) or every thread of the process's (ProcessClock).
template <clockid_t Id> struct CpuClock {
  using time_point = std::chrono::nanoseconds;
  static time_point now() {
    timespec ts{};
    clock_gettime(Id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
};

// The calling thread's processor time.
using ThreadClock = CpuClock<CLOCK_THREAD_CPUTIME_ID>;

// The wall clock, for a phase that runs on two threads (an editor's open,
// whose catalogue is read on a second thread): the calling thread's
// processor time would leave the other thread's share out. Its baseline is
// timed the same way.
struct WallClock {
  using time_point = std::chrono::nanoseconds;
  static time_point now() {
    return std::chrono::duration_cast<time_point>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

// The processor time of every thread of the process: with ThreadClock, how
// a two-thread phase's work divides between the calling thread and the other.
using ProcessClock = CpuClock<CLOCK_PROCESS_CPUTIME_ID>;

inline double Seconds(ThreadClock::time_point from, ThreadClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A plain case-free substring scan: the rows whose first or second text
// holds `needleUpper` (ASCII, upper case), letters compared folded.
inline int PlainScan(const std::vector<std::pair<std::string, std::string>>& texts,
                     const std::string& needleUpper) {
  auto contains = [&needleUpper](const std::string& s) {
    const auto it =
        std::search(s.begin(), s.end(), needleUpper.begin(), needleUpper.end(), [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 32) : a) == b;
        });
    return it != s.end();
  };
  int found = 0;
  for (const auto& [first, second] : texts)
    if (contains(first) || contains(second)) ++found;
  return found;
}

} // namespace belvane::bench
