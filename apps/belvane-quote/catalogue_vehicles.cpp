/*
 * Reads the catalogue's models, and the bodies of one model, into plain structs, and copies a
 * chosen model and body into a quote header. CatalogueModels and CatalogueBodies each run one
 * ordered query and read every row, and every field arrives as trimmed text. SetVehicle does not
 * touch the database: it works only on the structs those two return.
 */
#include "catalogue_vehicles.hpp"

#include "catalogue/catalogue.hpp"
#include "text/strings.hpp"

#include <charconv>

namespace belvane::quote {

namespace {

// Every column comes back as trimmed text, whatever its type in the catalogue, so a number or a
// padded fixed-width value reads the same as any other field.
std::string Text(const data::Recordset& rs, const char* field) {
  return text::Trim(rs.Collect(field).ToText());
}

std::string Joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " ") + p;
  return out;
}

} // namespace

std::string CatalogueModel::Describe() const { return Joined({model, series, yearFrom}); }

std::vector<CatalogueModel> CatalogueModels() {
  data::RecordsetPtr rs = data::Catalogue()->OpenRecordset(
      "SELECT MODEL_ID, MAKE, MODEL, SERIES, YEAR_FROM, cat_no, NRMA_ID, MTA_ID, THIRD_ID FROM "
      "ALLMODEL ORDER BY MODEL_ID");
  std::vector<CatalogueModel> out;
  for (; !rs->Eof(); rs->MoveNext())
    out.push_back({Text(*rs, "MODEL_ID"), Text(*rs, "MAKE"), Text(*rs, "MODEL"),
                   Text(*rs, "SERIES"), Text(*rs, "YEAR_FROM"), Text(*rs, "cat_no"),
                   Text(*rs, "NRMA_ID"), Text(*rs, "MTA_ID"), Text(*rs, "THIRD_ID")});
  return out;
}

std::vector<CatalogueBody> CatalogueBodies(const std::string& modelId) {
  // Only a whole number goes into the statement.
  int id = 0;
  const auto [end, ec] = std::from_chars(modelId.data(), modelId.data() + modelId.size(), id);
  // An empty id, or one that only partly parses such as "12a", returns no bodies and runs no
  // query.
  if (ec != std::errc() || end != modelId.data() + modelId.size()) return {};
  data::RecordsetPtr rs = data::Catalogue()->OpenRecordset(
      "SELECT BODY_ID, BODY FROM BODY WHERE MODEL_ID = " + std::to_string(id) +
      " ORDER BY BODY_ID");
  std::vector<CatalogueBody> out;
  for (; !rs->Eof(); rs->MoveNext())
    out.push_back({Text(*rs, "BODY_ID"), Text(*rs, "BODY")});
  return out;
}

void SetVehicle(data::QuoteHeader& quote, const CatalogueModel& model, const CatalogueBody* body) {
  quote.make = model.make;
  quote.modelId = model.modelId;
  // The quote's schedId is taken from the model's nrmaId.
  quote.schedId = model.nrmaId;
  quote.mtaId = model.mtaId;
  quote.thirdId = model.thirdId;
  // With no body, bodyId is cleared rather than left from an earlier vehicle.
  quote.bodyId = body ? body->bodyId : std::string();
  quote.vehicle = Joined(
      {model.yearFrom, model.make, model.model, model.series, body ? body->body : std::string()});
}

} // namespace belvane::quote
