#pragma once
// The contract both quote store backends meet. A backend runs the same tests
// by instantiating QuoteStoreContract with a QuoteBackend that makes a new,
// empty quote database and gives its location:
//
//   INSTANTIATE_TEST_SUITE_P(MyBackend, QuoteStoreContract,
//                            ::testing::Values(MyBackend()), QuoteBackendName);

#include "data/quote_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace belvane::test {

struct QuoteBackend {
  std::string name;
  // The location of a new, empty quote database.
  std::function<std::string()> newLocation;
};

inline void PrintTo(const QuoteBackend& backend, std::ostream* out) { *out << backend.name; }

inline std::string QuoteBackendName(const ::testing::TestParamInfo<QuoteBackend>& info) {
  return info.param.name;
}

class QuoteStoreContract : public ::testing::TestWithParam<QuoteBackend> {
protected:
  void SetUp() override;
  // Another workstation on the same database: another estimator.
  std::unique_ptr<data::QuoteStore>
  Workstation(const std::string& user, std::chrono::milliseconds lease = std::chrono::seconds(90));
  std::string location_;
  std::unique_ptr<data::QuoteStore> store_;
};

} // namespace belvane::test
