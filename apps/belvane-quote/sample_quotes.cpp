/*
 * Fills an empty quote database with sample quotes, one per fixed plan paired in order with a
 * catalogue vehicle model. AddSampleQuotes checks that no quote exists, takes a named lease so
 * that only one program adds them, and checks again. For each quote it stores the header, then
 * builds one item record set with AddParts (priced parts from the vehicle's parts catalogue) and
 * AddLine (labour records from a schedule) and stores it. SetMarkups gives every sample the same
 * current and earlier markups.
 */
#include "sample_quotes.hpp"

#include "catalogue_vehicles.hpp"

#include "catalogue/catalogue.hpp"
#include "cipher/field.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace belvane::quote {

namespace {

// One sample quote: its header values, and how many schedule lines and catalogue parts it gets;
// zero for both leaves the quote without items.
struct Plan {
  const char* qtnno;
  const char* customer;
  const char* schedType;
  double rrRate, raRate, ptRate;
  bool defaultSched, insurerChanged;
  int lines; // labour lines taken from the schedule
  int parts; // parts taken from the vehicle's parts catalogue
};

// Paired by position with CatalogueModels(): with fewer models than plans, the extra plans are
// skipped.
constexpr std::array<Plan, 4> kPlans{{
    {"Q1001", "J. Whitlow", "NRMA", 55, 60, 65, false, false, 3, 5},
    {"Q1002", "Harbour Fleet Services", "MTA", 58, 58, 62, true, false, 1, 3},
    {"Q1003", "R. Okafor", "3RD", 52, 56, 60, false, true, 0, 0},
    {"Q1004", "Coastline Insurance", "CP", 60, 64, 70, false, false, 2, 2},
}};

std::string Text(const data::Recordset& rs, const char* field) {
  return text::Trim(rs.Collect(field).ToText());
}

// Adds the records of one labour line: one per operation the item allows.
void AddLine(data::Recordset& items, const data::QuoteHeader& quote, const std::string& itemNo,
             const std::string& script, int allow, int index) {
  struct Operation {
    int bit;
    const char* category;
    const char* hoursField;
    double rate;
  };
  // Each bit of the schedule's allow mask selects one operation. The hours are 0.5 + 0.5 * (index
  // + bit % 3); for index 0 that gives R&R 1.0, RA 1.5 and PAINT 1.0, and for index 1 it gives
  // 1.5, 2.0 and 1.5.
  const Operation operations[] = {{4, "R&R", "rrhour", quote.rrRate},
                                  {2, "RA", "rahour", quote.raRate},
                                  {1, "PAINT", "pthour", quote.ptRate}};
  // A mask of 5 (4 + 1) adds an R&R record and a PAINT record, and no RA record.
  for (const Operation& op : operations) {
    if (!(allow & op.bit)) continue;
    items.AddNew();
    items.Collect("DELITEM", data::Value(false));
    items.Collect("tag", data::Value("1"));
    items.Collect("qtnno", data::Value(quote.qtnno));
    items.Collect("subquote", data::Value(quote.subquote));
    items.Collect("itemno", data::Value(itemNo));
    items.Collect("script", data::Value(script));
    items.Collect("Category", data::Value(op.category));
    items.Collect(op.hoursField, data::Value(0.5 + 0.5 * (index + op.bit % 3)));
    items.Collect("report_on", data::Value(int16_t(0)));
    items.Collect("blend", data::Value(int16_t(0)));
    items.Collect("allow_tick", data::Value(std::to_string(allow)));
    items.Collect("rr_rate2", data::Value(op.rate));
    items.Collect("partno", data::Value(""));
  }
}

// The markups of the sample quotes: the four in force and the four before
// them (recore unchanged).
void SetMarkups(data::QuoteHeader& quote) {
  quote.newMarkup = 30;
  quote.usedMarkup = 20;
  quote.recoreMarkup = 15;
  quote.afterMarketMarkup = 35;
  quote.oldNewMarkup = 25;
  quote.oldUsedMarkup = 18;
  quote.oldRecoreMarkup = 15;
  quote.oldAfterMarketMarkup = 30;
}

// Adds `count` parts of the vehicle's catalogue, one of each part type in
// turn (new, used, exchange, recore, after-market). Every other part is
// priced with the markup before the current one, as a quote made before the
// markups changed: the parts editor shows those repriced.
void AddParts(data::Recordset& items, const data::QuoteHeader& quote, const std::string& catNo,
              int count) {
  if (count <= 0) return;
  auto catalogue = data::Catalogue();
  data::RecordsetPtr cinfo = catalogue->OpenRecordset("select * from cinfo");
  // The state comes from the first cinfo record, or is 0 when that table has none.
  const int16_t state = cinfo->Eof() ? int16_t{0} : cinfo->Collect("State").ToInt16();
  data::RecordsetPtr parts;
  catalogue->GetVehicleParts(parts, quote.make, catNo, quote.bodyId, state);
  // When the catalogue yields no record set, the quote gets no parts.
  if (!parts) return;
  struct Type {
    const char* letter;
    double markup, oldMarkup;
  };
  // Exchange parts ("X") take the used markups; the letter is stored in the "mark" field.
  const Type types[] = {{"", quote.newMarkup, quote.oldNewMarkup},
                        {"U", quote.usedMarkup, quote.oldUsedMarkup},
                        {"X", quote.usedMarkup, quote.oldUsedMarkup},
                        {"C", quote.recoreMarkup, quote.oldRecoreMarkup},
                        {"A", quote.afterMarketMarkup, quote.oldAfterMarketMarkup}};
  int added = 0;
  for (; !parts->Eof() && added < count; parts->MoveNext()) {
    const data::Value& cost = parts->Collect("unitcost");
    const double unitCost = cost.IsNull() ? 0 : cost.ToDouble();
    // Parts without a positive unit cost are skipped and do not count toward `count`, so fewer
    // parts may be added when the catalogue runs out.
    if (unitCost <= 0) continue;
    const std::string name = Text(*parts, "PARTNAME");
    // The decrypted PARTNAME is used, with the plain Script field only when PARTNAME is empty.
    const std::string script = name.empty() ? Text(*parts, "Script") : cipher::DecryptField(name);
    const std::string partNo = Text(*parts, "partno");
    // The part types repeat every five parts. Odd positions take the earlier markup and quantity
    // 2: part 0 is new at 30%, quantity 1; part 1 is used at 18%, quantity 2.
    const Type& type = types[added % 5];
    const double markup = added % 2 ? type.oldMarkup : type.markup;
    items.AddNew();
    items.Collect("DELITEM", data::Value(false));
    items.Collect("tag", data::Value("1"));
    items.Collect("qtnno", data::Value(quote.qtnno));
    items.Collect("subquote", data::Value(quote.subquote));
    items.Collect("Category", data::Value("PRT"));
    items.Collect("itemno", data::Value(Text(*parts, "ItemNo")));
    items.Collect("script", data::Value(script));
    items.Collect("side", parts->Collect("SIDE"));
    items.Collect("mark", data::Value(type.letter));
    items.Collect("qty", data::Value(1.0 + added % 2));
    items.Collect("unitcost", data::Value(unitCost));
    // The marked-up unit price goes in rrhour, rounded to three decimals: a cost of 10 at 18%
    // gives 11.8.
    items.Collect("rrhour", data::Value(std::round(unitCost * (1 + markup / 100) * 1000) / 1000));
    items.Collect("partno", data::Value(partNo.empty() ? partNo : cipher::DecryptField(partNo)));
    items.Collect("report_on", data::Value(int16_t(0)));
    ++added;
  }
}

} // namespace

int AddSampleQuotes(data::QuoteStore& store) {
  // Any existing quote leaves the database untouched.
  if (!store.ListQuotes().empty()) return 0;
  // Two programs opening a new database at once would both find it empty:
  // the one that holds this lease adds the samples, the other waits for it
  // to let go (or for the lease to lapse, should it stop) and adds none.
  const std::string kSamplesLease = "(the sample quotes)";
  data::LeaseResult lease = store.TakeLease(kSamplesLease);
  // The lease is retried every 100 ms for up to twice the store's lease duration. That is long
  // enough for a holder that stopped to lose it by lapsing.
  const auto until = std::chrono::steady_clock::now() + store.Options().leaseDuration * 2;
  while (!lease.taken && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lease = store.TakeLease(kSamplesLease);
  }
  if (!lease.taken) return 0;
  // Releases the samples lease on every return below, including the early one.
  struct Release {
    data::QuoteStore& store;
    const data::Lease& lease;
    ~Release() {
      try {
        store.ReleaseLease(lease);
      } catch (const Error&) {
        // It lapses by itself.
      }
    }
  } release{store, lease.lease};
  // Checked again under the lease, because the program that held it meanwhile may have added the
  // samples.
  if (!store.ListQuotes().empty()) return 0;
  const std::vector<CatalogueModel> models = CatalogueModels();
  auto catalogue = data::Catalogue();
  int written = 0;
  for (size_t i = 0; i < kPlans.size() && i < models.size(); ++i) {
    const Plan& plan = kPlans[i];
    const CatalogueModel& model = models[i];
    data::QuoteHeader quote;
    quote.qtnno = plan.qtnno;
    quote.customer = plan.customer;
    quote.schedType = plan.schedType;
    quote.rrRate = plan.rrRate;
    quote.raRate = plan.raRate;
    quote.ptRate = plan.ptRate;
    quote.defaultSched = plan.defaultSched;
    quote.insurerChanged = plan.insurerChanged;
    SetMarkups(quote);
    const std::vector<CatalogueBody> bodies = CatalogueBodies(model.modelId);
    SetVehicle(quote, model, bodies.empty() ? nullptr : &bodies[0]);
    store.SaveQuote(quote);

    data::RecordsetPtr items = data::QuoteStore::NewItemRecordset();
    AddParts(*items, quote, model.catNo, plan.parts);
    if (plan.lines > 0) {
      data::RecordsetPtr schedule;
      // Every quote draws its lines from the NRMA schedule, whatever its plan's schedule type,
      // narrowed by the ids that SetVehicle put in the header.
      catalogue->GetLabourItems(schedule, data::kScheduleNrma, quote.schedId, quote.mtaId,
                                quote.bodyId);
      int added = 0;
      for (; !schedule->Eof() && added < plan.lines; schedule->MoveNext()) {
        const data::Value& mask = schedule->Collect("allow_tick");
        // A null mask allows all three operations. A zero mask or an empty script skips the record
        // without using up a line, so `index` counts only the lines added.
        const int allow = mask.IsNull() ? 7 : mask.ToInt32();
        const std::string script = Text(*schedule, "Script");
        if (allow == 0 || script.empty()) continue;
        AddLine(*items, quote, Text(*schedule, "ItemNo"), script, allow, added++);
      }
    }
    // The parts come first in the record set, followed by the labour records.
    store.SaveItems(quote.qtnno, *items);
    ++written;
  }
  // This is the number of quotes stored; it is 0 whenever this call added none.
  return written;
}

} // namespace belvane::quote
