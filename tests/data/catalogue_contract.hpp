#pragma once
// The contract every catalogue data service backend meets. A backend runs
// the same tests by instantiating CatalogueContract with a CatalogueBackend
// that can build a catalogue from rows and fail to open a missing one:
//
//   INSTANTIATE_TEST_SUITE_P(MyBackend, CatalogueContract,
//                            ::testing::Values(MyBackendFactory()), BackendName);

#include "catalogue/catalogue.hpp"
#include "tools/catalogue_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace belvane::test {

using FillCatalogue = std::function<void(data::tools::CatalogueWriter&)>;

struct CatalogueBackend {
  std::string name;
  // A new catalogue with every table but those in `omit`, filled by `fill`,
  // and the service over it.
  std::function<std::shared_ptr<data::CatalogueDataObject>(const FillCatalogue& fill,
                                                           const std::vector<std::string>& omit)>
      build;
  // Opens the catalogue "no_such_catalogue": must raise, naming it.
  std::function<std::shared_ptr<data::CatalogueDataObject>()> openMissing;
};

// The names of a record set's fields, in order.
inline std::vector<std::string> FieldNames(const data::Recordset& rs) {
  std::vector<std::string> out;
  for (size_t i = 0; i < rs.Fields().Count(); ++i)
    out.push_back(rs.Fields().Item(i).name);
  return out;
}

inline std::string BackendName(const ::testing::TestParamInfo<CatalogueBackend>& info) {
  return info.param.name;
}

class CatalogueContract : public ::testing::TestWithParam<CatalogueBackend> {
protected:
  // The test catalogue of catalogue_contract_test.cpp on this backend.
  void SetUp() override { cat_ = Build(); }
  std::shared_ptr<data::CatalogueDataObject> Build(const std::vector<std::string>& omit = {});
  std::shared_ptr<data::CatalogueDataObject> cat_;
};

} // namespace belvane::test
