// The quote store's contract, run on every backend: quotes and items stored
// exactly, edit leases, saves that never overwrite a change they did not
// see, and the history of every save.
#include "decimal_comma.hpp"
#include "error_number.hpp"
#include "quote_store_contract.hpp"

#include "quotes/header_rules.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <gmock/gmock.h>

#include <array>
#include <map>
#include <thread>

using namespace belvane;
using namespace belvane::data;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace belvane::test {

void QuoteStoreContract::SetUp() {
  location_ = GetParam().newLocation();
  store_ = Workstation("anne");
  QuoteHeader h;
  h.qtnno = "Q100";
  h.vehicle = "Ford Ranger";
  h.rrRate = 55;
  store_->SaveQuote(h);
}

std::unique_ptr<QuoteStore> QuoteStoreContract::Workstation(const std::string& user,
                                                            std::chrono::milliseconds lease) {
  QuoteStoreOptions options;
  options.who = {user, "pc-" + user};
  options.leaseDuration = lease;
  return std::make_unique<QuoteStore>(location_, options);
}

namespace {

// "itemno Category rrhour" of every stored line, in load order.
std::vector<std::string> Lines(QuoteStore& store) {
  auto rs = store.LoadItems("Q100", ItemKind::All);
  std::vector<std::string> out;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    out.push_back(rs->Collect("itemno").ToText() + " " + rs->Collect("Category").ToText() + " " +
                  rs->Collect("rrhour").ToText());
  return out;
}

bool Go(Recordset& rs, const std::string& itemno) {
  rs.Find("itemno = '" + itemno + "'", 0, adSearchForward, adBookmarkFirst);
  return !rs.Eof();
}

// Three lines, 100, 200 and 300, of 1, 2 and 3 R&R hours.
void ThreeLines(QuoteStore& store) {
  auto rs = store.LoadItems("Q100", ItemKind::All);
  for (int i = 1; i <= 3; ++i)
    AddLine(*rs, "Q100", std::to_string(i * 100), i);
  store.SaveItems("Q100", *rs);
}

// Whether `store` hears within two seconds that another program changed the
// quotes, then hears nothing more.
bool HearsOnce(QuoteStore& store) {
  bool heard = false;
  for (int i = 0; i < 100 && !heard; ++i)
    if (!(heard = store.ChangedElsewhere()))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return heard && !store.ChangedElsewhere();
}

} // namespace

TEST_P(QuoteStoreContract, StoresExactlyWhatChanged) {
  auto rs = store_->LoadItems("Q100", ItemKind::Labour);
  EXPECT_EQ(rs->RecordCount(), 0);
  AddLine(*rs, "Q100", "100", 1.5);
  AddLine(*rs, "Q100", "100", 2.0, "PAINT");
  AddLine(*rs, "Q100", "200", 3.0);
  auto s1 = store_->SaveItems("Q100", *rs);
  EXPECT_EQ(s1.inserted, 3);
  // The ids the database assigned are in the record set now.
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    EXPECT_FALSE(rs->Collect("ITEMID").IsNull());

  auto again = store_->LoadItems("Q100", ItemKind::Labour);
  ASSERT_EQ(again->RecordCount(), 3);
  Go(*again, "200");
  again->Collect("rrhour", Value(4.25));
  again->Find("Category = 'PAINT'", 0, adSearchForward, adBookmarkFirst);
  again->Delete();
  AddLine(*again, "Q100", "300", 1.0);
  auto s2 = store_->SaveItems("Q100", *again);
  EXPECT_EQ(s2.inserted, 1);
  EXPECT_EQ(s2.updated, 1);
  EXPECT_EQ(s2.deleted, 1);
  // The same record set saves again without a conflict with itself.
  Go(*again, "200");
  again->Collect("rrhour", Value(5.0));
  EXPECT_EQ(store_->SaveItems("Q100", *again).updated, 1);

  EXPECT_THAT(Lines(*store_), ElementsAre("100 R&R 1.5", "200 R&R 5", "300 R&R 1"));
  EXPECT_EQ(store_->LoadItems("Q100", ItemKind::Parts)->RecordCount(), 0);

  // Headers round trip, and saving one keeps the items.
  auto q = store_->GetQuote("Q100");
  ASSERT_TRUE(q);
  EXPECT_FALSE(store_->GetQuote("nope"));
  q->schedType = "MTA";
  store_->SaveQuote(*q);
  q = store_->GetQuote("Q100");
  EXPECT_EQ(std::tuple(q->vehicle, q->rrRate, q->schedType),
            std::tuple("Ford Ranger", 55.0, "MTA"));
  EXPECT_EQ(store_->ListQuotes().size(), 1u);
  EXPECT_EQ(Lines(*store_).size(), 3u);
}

// Under a decimal-comma locale hours, costs and rates load exactly, and a
// save of another change on their line writes them back unchanged.
TEST_P(QuoteStoreContract, NumbersLoadAndSaveExactlyUnderADecimalCommaLocale) {
  const DecimalCommaLocale german;
  ASSERT_TRUE(german.set) << "no de_DE.UTF-8 locale: run scripts/install-deps.sh";
  QuoteHeader h = *store_->GetQuote("Q100");
  h.ptRate = 428.44;
  store_->SaveQuote(h);
  auto rs = store_->LoadItems("Q100", ItemKind::All);
  AddLine(*rs, "Q100", "100", 2.75);
  rs->Collect("unitcost", Value(428.44));
  store_->SaveItems("Q100", *rs);
  rs = store_->LoadItems("Q100", ItemKind::All);
  rs->Collect("script", Value("changed"));
  store_->SaveItems("Q100", *rs);
  rs = store_->LoadItems("Q100", ItemKind::All);
  EXPECT_EQ(std::tuple(rs->Collect("rrhour").ToDouble(), rs->Collect("unitcost").ToDouble(),
                       store_->GetQuote("Q100")->ptRate),
            std::tuple(2.75, 428.44, 428.44));
}

TEST_P(QuoteStoreContract, StoresOnlyWhatTheLoaderReadsBack) {
  auto rs = store_->LoadItems("Q100", ItemKind::All);
  AddLine(*rs, "Q100", "100", 1.5);
  rs->Collect("allow_tick", Value(""));
  std::string why;
  EXPECT_NE(ErrorNumber([&] { store_->SaveItems("Q100", *rs); }, &why), 0);
  EXPECT_THAT(why, AllOf(HasSubstr("Quote item 100 \"Item 100\" (R&R)"), HasSubstr("0 to 7")));
  EXPECT_TRUE(Lines(*store_).empty());
  // Nor a text with a NUL character, which one server would keep cut short.
  rs->Collect("allow_tick", Value());
  rs->Collect("script", Value(std::string("BON\0NET", 7)));
  EXPECT_EQ(ErrorNumber([&] { store_->SaveItems("Q100", *rs); }, &why), err::kInvalidCall);
  EXPECT_THAT(why, AllOf(HasSubstr("NUL character"), HasSubstr("Nothing was saved")));
  QuoteHeader h = *store_->GetQuote("Q100");
  h.customer = std::string("A\0B", 3);
  EXPECT_EQ(ErrorNumber([&] { store_->SaveQuote(h); }), err::kInvalidCall);
  EXPECT_TRUE(Lines(*store_).empty());
  rs->Collect("script", Value("Item 100"));

  // Null is stored (read as every operation), as is a whole number; a new
  // record whose DELITEM was never set is stored as not deleted.
  rs->Collect("allow_tick", Value());
  AddLine(*rs, "Q100", "200", 1.0);
  rs->Collect("allow_tick", Value("5"));
  rs->Collect("DELITEM", Value());
  EXPECT_EQ(store_->SaveItems("Q100", *rs).inserted, 2);
  auto back = store_->LoadItems("Q100", ItemKind::All);
  Go(*back, "200");
  EXPECT_EQ(back->Collect("allow_tick").ToText(), "5");
  EXPECT_FALSE(back->Collect("DELITEM").ToBool());
}

namespace {

// Lines 100, 200 and 300 loaded by Anne; Bill then changes 100, removes 200
// and 300, and saves first; Anne changes 100 and 200, deletes 300 (gone
// either way) and adds 400. Anne's edit, not yet saved.
RecordsetPtr StaleEdit(QuoteStore& anne, QuoteStore& bill) {
  ThreeLines(anne);
  auto mine = anne.LoadItems("Q100", ItemKind::All);
  auto theirs = bill.LoadItems("Q100", ItemKind::All);
  Go(*theirs, "100");
  theirs->Collect("rrhour", Value(7.0));
  for (const char* gone : {"200", "300"}) {
    Go(*theirs, gone);
    theirs->Delete();
  }
  bill.SaveItems("Q100", *theirs);
  Go(*mine, "100");
  mine->Collect("rrhour", Value(1.25));
  Go(*mine, "200");
  mine->Collect("rrhour", Value(2.5));
  Go(*mine, "300");
  mine->Delete();
  AddLine(*mine, "Q100", "400", 4);
  return mine;
}

} // namespace

// A stale save is refused with the lines named, stores nothing and keeps
// every line in hand; the estimator then chooses whose lines stay, and the
// other save is kept in the history whatever was chosen.
TEST_P(QuoteStoreContract, AStaleSaveIsRefusedAndTheEstimatorChoosesWhoseLinesStay) {
  struct Case {
    OnConflict choice;
    std::vector<std::string> after;
  };
  for (const Case& c : {Case{OnConflict::KeepMine, {"100 R&R 1.25", "200 R&R 2.5", "400 R&R 4"}},
                        Case{OnConflict::KeepStored, {"100 R&R 7", "400 R&R 4"}}}) {
    SetUp(); // a new database
    SCOPED_TRACE(c.after[0]);
    auto bill = Workstation("bill");
    auto mine = StaleEdit(*store_, *bill);
    const auto stored = Lines(*store_);
    try {
      store_->SaveItems("Q100", *mine);
      ADD_FAILURE() << "a stale save was stored";
    } catch (const SaveConflict& e) {
      EXPECT_EQ(e.Number(), err::kQuoteConflict);
      ASSERT_EQ(e.Conflicts().size(), 2u);
      EXPECT_EQ(e.Conflicts()[0].line, "Quote item 100 \"Item 100\" (R&R)");
      ASSERT_EQ(e.Conflicts()[0].fields.size(), 1u);
      EXPECT_EQ(e.Conflicts()[0].fields[0].field, "R&R hours");
      EXPECT_EQ(e.Conflicts()[0].fields[0].stored, "7.00");
      EXPECT_EQ(e.Conflicts()[0].fields[0].yours, "1.25");
      EXPECT_FALSE(e.Conflicts()[0].removedByOther);
      EXPECT_TRUE(e.Conflicts()[1].removedByOther);
      EXPECT_THAT(e.Description(), HasSubstr("Quote item 200 \"Item 200\" (R&R): removed by "
                                             "another save since you opened the quote"));
      EXPECT_THAT(e.Description(), Not(HasSubstr("3709")));
    }
    EXPECT_EQ(Lines(*store_), stored);
    EXPECT_EQ(mine->RecordCount(), 3);
    store_->SaveItems("Q100", *mine, c.choice);
    EXPECT_EQ(Lines(*store_), c.after);
    const auto history = store_->History("Q100");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].by.user, "bill");
    EXPECT_EQ(history[0].by.user, "anne");
    EXPECT_THAT(history[0].note, HasSubstr("Quote item 100"));
  }
}

// Two estimators who changed different fields of one line both keep their
// change, with no question; the same field set to the same value is no
// conflict either. What is written is only what each session changed.
TEST_P(QuoteStoreContract, ChangesToDifferentFieldsOfALineMergeWithoutAQuestion) {
  ThreeLines(*store_);
  auto bill = Workstation("bill");
  EXPECT_FALSE(store_->ChangedElsewhere() || bill->ChangedElsewhere()); // both start following
  auto mine = store_->LoadItems("Q100", ItemKind::All);
  auto theirs = bill->LoadItems("Q100", ItemKind::All);
  for (Recordset* rs : {mine.get(), theirs.get()}) {
    Go(*rs, "200");
    rs->Collect("rrhour", Value(6.0));
    Go(*rs, "100");
  }
  theirs->Collect("script", Value("Bonnet"));
  bill->SaveItems("Q100", *theirs);
  // A workstation that follows the quotes hears of another's save, and of
  // a quote made elsewhere; its own saves it knows of.
  EXPECT_TRUE(HearsOnce(*store_));
  mine->Collect("rrhour", Value(2.0));
  const SaveSummary saved = store_->SaveItems("Q100", *mine);
  EXPECT_FALSE(store_->ChangedElsewhere());
  EXPECT_TRUE(HearsOnce(*bill));
  QuoteHeader made;
  made.qtnno = "Q200";
  bill->SaveQuote(made);
  EXPECT_TRUE(HearsOnce(*store_));
  EXPECT_EQ(saved.updated, 1);
  EXPECT_EQ(saved.merged, 1);
  auto back = store_->LoadItems("Q100", ItemKind::All);
  Go(*back, "100");
  EXPECT_EQ(back->Collect("script").ToText(), "Bonnet");
  EXPECT_EQ(back->Collect("rrhour").ToDouble(), 2.0);
  // The record set now holds what is stored, the other save's field too,
  // and its next save starts from there.
  Go(*mine, "100");
  EXPECT_EQ(mine->Collect("script").ToText(), "Bonnet");
  mine->Collect("rrhour", Value(3.0));
  EXPECT_EQ(store_->SaveItems("Q100", *mine).merged, 0);
}

TEST_P(QuoteStoreContract, AnEditLeaseIsTakenRefusedReleasedAndExpires) {
  auto bill = Workstation("bill", std::chrono::milliseconds(400));
  const LeaseResult anne = store_->TakeLease("Q100");
  ASSERT_TRUE(anne.taken);
  EXPECT_EQ(anne.lease.holder.Describe(), "anne on pc-anne");

  const LeaseResult refused = bill->TakeLease("Q100");
  EXPECT_FALSE(refused.taken);
  EXPECT_EQ(refused.lease.holder.user, "anne");
  EXPECT_THAT(refused.Describe(),
              ::testing::MatchesRegex("Quote Q100 is being edited by anne on pc-anne since "
                                      "[0-9:]+\\. If that program has stopped, the quote frees "
                                      "itself at [0-9:]+\\."));
  EXPECT_LE(std::chrono::abs(refused.lease.since - Clock::now()), std::chrono::minutes(1));
  // Refused again by the same holder's second window: a lease is a holder's,
  // not a user's.
  EXPECT_FALSE(store_->TakeLease("Q100").taken);

  store_->ReleaseLease(anne.lease);
  EXPECT_FALSE(store_->CurrentLease("Q100"));
  const LeaseResult billsLease = bill->TakeLease("Q100");
  ASSERT_TRUE(billsLease.taken);
  EXPECT_TRUE(bill->RenewLease(billsLease.lease));
  EXPECT_FALSE(store_->RenewLease(anne.lease)); // released: not Anne's any more

  // Bill's program stops renewing (a crash): the lease lapses and Anne
  // takes the quote; Bill's renewal then fails.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(store_->CurrentLease("Q100"));
  EXPECT_TRUE(store_->TakeLease("Q100").taken);
  EXPECT_FALSE(bill->RenewLease(billsLease.lease));
}

TEST_P(QuoteStoreContract, EverySaveIsKeptAndAnEarlierVersionComesBack) {
  auto rs = store_->LoadItems("Q100", ItemKind::All);
  AddLine(*rs, "Q100", "100", 1);
  rs->Collect("unitcost", Value(0.0));
  AddLine(*rs, "Q100", "200", 2);
  EXPECT_EQ(store_->SaveItems("Q100", *rs).version, 1);
  auto bill = Workstation("bill");
  rs = bill->LoadItems("Q100", ItemKind::All);
  Go(*rs, "100");
  rs->Collect("rrhour", Value(1.5));
  AddLine(*rs, "Q100", "300", 3);
  EXPECT_EQ(bill->SaveItems("Q100", *rs).version, 2);
  rs = store_->LoadItems("Q100", ItemKind::All);
  Go(*rs, "200");
  rs->Delete();
  EXPECT_EQ(store_->SaveItems("Q100", *rs).version, 3);
  EXPECT_EQ(store_->SaveItems("Q100", *rs).version, 0); // nothing changed: no version

  // "added 100" and so on: what each change did, to which line.
  auto changes = [](const SavedVersion& v) {
    std::vector<std::string> out;
    for (const ItemChange& c : v.changes) {
      const std::string n = c.line.substr(11, 3);
      EXPECT_EQ(c.line, "Quote item " + n + " \"Item " + n + "\" (R&R)");
      out.push_back(std::string(std::array{"added ", "changed ", "removed "}[int(c.kind)]) + n);
    }
    return out;
  };
  auto history = store_->History("Q100");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].version, 3);
  EXPECT_EQ(history[1].by.Describe(), "bill on pc-bill");
  EXPECT_THAT(changes(history[2]), ElementsAre("added 100", "added 200"));
  EXPECT_THAT(changes(history[1]), ElementsAre("changed 100", "added 300"));
  EXPECT_THAT(changes(history[0]), ElementsAre("removed 200"));
  // A line added or removed lists what it holds (a 1 too, a 0 not).
  for (const auto& [version, held] : std::map<int, std::string>{
           {1, "100 R&R hours >1.00; 200 R&R hours >2.00; "}, {3, "200 R&R hours 2.00>; "}}) {
    std::string shown;
    for (const LineChange& c : store_->VersionChanges("Q100", version))
      for (const HeaderChange& f : c.fields)
        shown += c.line.substr(11, 3) + " " + f.field + " " + f.before + ">" + f.after + "; ";
    EXPECT_EQ(shown, held) << version;
  }

  EXPECT_EQ(store_->RestoreVersion("Q100", 1).version, 4);
  EXPECT_THAT(Lines(*store_), ElementsAre("100 R&R 1", "200 R&R 2"));
  history = store_->History("Q100");
  EXPECT_EQ(history[0].note, "restored version 1");
  EXPECT_THAT(changes(history[0]), ElementsAre("changed 100", "added 200", "removed 300"));
  EXPECT_THROW(store_->RestoreVersion("Q100", 9), Error);
}

// Every stored field of every line, in load order.
std::string AllFields(const RecordsetPtr& rs) {
  std::string out;
  for (size_t r = 0; r < rs->StoredCount(); ++r)
    for (size_t f = 0; f < rs->Fields().Count(); ++f)
      out += rs->StoredValue(r, f).ToText() + (f + 1 < rs->Fields().Count() ? "|" : "\n");
  return out;
}

// Many saves of a few lines (lines changed, added and removed, and the
// header changed between them, past several full copies): each version's
// items and header are exactly what they were, a page of the history is
// that part of the whole, and a header save names its fields.
TEST_P(QuoteStoreContract, EveryVersionIsExactlyWhatItWasAndTheHistoryComesInPages) {
  std::map<int, std::pair<std::string, double>> kept; // version: its items, R&R rate
  ThreeLines(*store_);
  for (int save = 0; save < 40; ++save) {
    auto rs = store_->LoadItems("Q100", ItemKind::All);
    rs->MoveToStored(static_cast<size_t>(save) % rs->StoredCount());
    rs->Collect("unitcost", Value(save + 0.25));
    if (save % 7 == 3) rs->Delete();
    if (save % 5 == 1) AddLine(*rs, "Q100", std::to_string(400 + save), save);
    int version = store_->SaveItems("Q100", *rs).version;
    QuoteHeader h = *store_->GetQuote("Q100");
    h.rrRate = 60 + save;
    if (save % 9 == 4) version = store_->SaveQuote(h);
    kept[version] = {AllFields(store_->LoadItems("Q100", ItemKind::All)),
                     store_->GetQuote("Q100")->rrRate};
  }
  for (const auto& [version, then] : kept)
    EXPECT_EQ(std::pair(AllFields(store_->VersionItems("Q100", version)),
                        store_->VersionHeader("Q100", version)->rrRate),
              then)
        << version;
  const auto all = store_->History("Q100");
  const auto page = store_->History("Q100", {.before = 20, .count = 5});
  ASSERT_EQ(page.size(), 5u);
  for (size_t i = 0; i < page.size(); ++i) {
    const SavedVersion& whole = all[all.size() - 19 + i];
    EXPECT_EQ(std::tuple(page[i].version, page[i].changes.size(), page[i].header.size()),
              std::tuple(19 - int(i), whole.changes.size(), whole.header.size()));
  }
  EXPECT_FALSE(all[0].login.empty());

  QuoteHeader h = *store_->GetQuote("Q100");
  h.newMarkup = 12.5;
  h.vehicle = "Ford Ranger XLT";
  const int version = store_->SaveQuote(h);
  EXPECT_EQ(store_->SaveQuote(h), 0); // nothing changed
  const SavedVersion v = store_->History("Q100", {.count = 1}).at(0);
  ASSERT_EQ(std::tuple(v.version, v.header.size(), v.changes.size()), std::tuple(version, 2u, 0u));
  EXPECT_EQ(std::tie(v.header[0].field, v.header[0].before, v.header[0].after),
            std::tuple("Vehicle", "Ford Ranger", "Ford Ranger XLT"));
  EXPECT_THAT(v.note, HasSubstr("New parts markup 0 to 12.5"));
}

// A quote made and its header changed through the store's rules: each a
// version; what is refused (a taken number, a figure out of range, under a
// decimal comma too) stores nothing and says what to type.
TEST_P(QuoteStoreContract, AQuoteIsMadeAndItsHeaderChangedAsVersionsOrRefusedInWords) {
  QuoteHeader h;
  h.qtnno = "Q200", h.make = "KESTREL", h.modelId = "1001", h.vehicle = "2019 KESTREL Falcon";
  h.rrRate = 55, h.newMarkup = 30, h.oldNewMarkup = 30, h.usedMarkup = 20;
  const auto refusal = [&](auto store) -> std::string {
    try {
      store();
    } catch (const HeaderRefused& e) {
      return e.Description();
    }
    return "(stored)";
  };
  h.rrRate = 10000;
  EXPECT_EQ(refusal([&] { store_->MakeQuote(h); }),
            "Quote Q200 was not made. The R&R rate 10,000.00 is more than a quote takes: type an "
            "hourly rate from 0.00 to 9,999.99.");
  h.rrRate = 55;
  EXPECT_FALSE(store_->GetQuote("Q200"));
  ASSERT_EQ(store_->MakeQuote(h), 1);
  EXPECT_THAT(refusal([&] { Workstation("bill")->MakeQuote(h); }),
              HasSubstr("There is a quote Q200 already"));
  const auto made = store_->History("Q200");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].note, "made the quote");
  EXPECT_THAT(made[0].header, Contains(::testing::Field(&HeaderChange::after, "55")));

  // A markup changed keeps the one it replaced, for the parts editor to
  // reprice; one not changed keeps its own previous markup.
  QuoteHeader changed = h;
  changed.newMarkup = 35, changed.oldNewMarkup = 99, changed.raRate = 60.5;
  ASSERT_EQ(store_->ChangeHeader(changed), 2);
  const QuoteHeader stored = *store_->GetQuote("Q200");
  EXPECT_EQ(std::tuple(stored.newMarkup, stored.oldNewMarkup, stored.oldUsedMarkup, stored.raRate),
            std::tuple(35.0, 30.0, 0.0, 60.5));
  EXPECT_EQ(store_->ChangeHeader(changed), 0);
  changed.modelId = ""; // the make kept
  EXPECT_THAT(refusal([&] { store_->ChangeHeader(changed); }), HasSubstr("has no vehicle"));
  changed.modelId = h.modelId, changed.usedMarkup = -1;
  EXPECT_THAT(refusal([&] { store_->ChangeHeader(changed); }),
              HasSubstr("The used parts markup -1.00 is less than a quote takes"));
  changed.qtnno = "Q404";
  EXPECT_THAT(refusal([&] { store_->ChangeHeader(changed); }), HasSubstr("There is no quote Q404"));
  EXPECT_EQ(store_->History("Q200").size(), 2u);
  // What a quote of another program holds (no vehicle, a number of its own)
  // does not keep its rates from changing.
  QuoteHeader odd = *store_->GetQuote("Q100");
  odd.rrRate = 61;
  EXPECT_GT(store_->ChangeHeader(odd), 0);
  odd.qtnno = "Q 1";
  EXPECT_THAT(HeaderRefusals(odd), Contains(HasSubstr("holds a character that is not a letter")));

  // Figures as typed under a decimal comma.
  const text::ScopedNumberLocale comma({",", "."});
  const HeaderFigure& markup = kHeaderFigures[3];
  EXPECT_EQ(ReadHeaderFigure(markup, " 32,505 ").value, 32.51);
  EXPECT_EQ(ReadHeaderFigure(markup, "1.234,5").refusal,
            "The new parts markup 1.234,50 is more than a quote takes: type a markup percentage "
            "from 0,00 to 999,99.");
  EXPECT_THAT(ReadHeaderFigure(kHeaderFigures[0], "55.5").refusal,
              HasSubstr("The R&R rate \"55.5\" is not a number"));
  EXPECT_EQ(HeaderFigureText(markup, stored), "35,00");
}

} // namespace belvane::test
