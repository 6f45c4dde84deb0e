#pragma once
// The contract both quote store backends meet. A backend runs the same tests
// by instantiating QuoteStoreContract with a QuoteBackend that makes a new,
// empty quote database and gives its location:
//
//   INSTANTIATE_TEST_SUITE_P(MyBackend, QuoteStoreContract,
//                            ::testing::Values(MyBackend()), QuoteBackendName);

#include "quotes/quote_store.hpp"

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

// Adds a line of quote `qtnno`: R&R hours, or paint hours in any other
// category.
inline void AddLine(data::Recordset& rs, const std::string& qtnno, const std::string& itemno,
                    double hours, const std::string& category = "R&R") {
  rs.AddNew();
  rs.Collect("DELITEM", data::Value(false));
  rs.Collect("tag", data::Value("1"));
  rs.Collect("qtnno", data::Value(qtnno));
  rs.Collect("itemno", data::Value(itemno));
  rs.Collect("script", data::Value("Item " + itemno));
  rs.Collect("Category", data::Value(category));
  rs.Collect(category == "R&R" ? "rrhour" : "pthour", data::Value(hours));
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
