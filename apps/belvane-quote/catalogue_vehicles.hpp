#pragma once
// The vehicles of the catalogue in force as a quote is made with them: its
// models (make, model, series, year, the labour schedules of each) and the
// bodies of a model, and the quote header's vehicle fields made from them.
// The sample quotes and the new-quote dialog both use these.

#include "quotes/quote_store.hpp"

#include <string>
#include <vector>

namespace belvane::quote {

struct CatalogueModel {
  std::string modelId, make, model, series, yearFrom, catNo;
  std::string nrmaId, mtaId, thirdId; // its labour schedules
  // "Falcon XR6 2019", as a list of one make's models shows it.
  std::string Describe() const;
};

struct CatalogueBody {
  std::string bodyId, body;
};

// Every model of the catalogue, by model id. Raises belvane::Error when the
// catalogue cannot be read.
std::vector<CatalogueModel> CatalogueModels();
// The bodies of a model, by body id.
std::vector<CatalogueBody> CatalogueBodies(const std::string& modelId);

// Sets the quote's make, model, body, schedule ids and vehicle text
// ("2019 KESTREL Falcon XR6 Sedan") from the catalogue's model and body
// (none: no body).
void SetVehicle(data::QuoteHeader& quote, const CatalogueModel& model, const CatalogueBody* body);

} // namespace belvane::quote
