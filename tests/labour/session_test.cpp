// The labour editor's session: how the schedule is chosen and read, view
// against edit mode, the status box, load errors, and one editor to a
// thread.

#include "../error_number.hpp"
#include "host/frm_status.hpp"
#include "labour_fixture.hpp"

#include <latch>
#include <thread>

namespace belvane::test {
namespace {

// Gives the index of the one schedule option that is on, or -1 when none is; finding a second one
// on fails the test, so callers also get a check that the options exclude each other.
int SelectedOption(frmLabour& f) {
  int on = -1;
  for (int i = 0; i < 4; ++i)
    if (f.optSchedule(i).Value()) {
      EXPECT_EQ(on, -1) << "two options on";
      on = i;
    }
  return on;
}

using SessionTest = LabourFixture;

TEST_F(SessionTest, ScheduleChoiceAndTheReturnedScheduleType) {
  // One row per case: the two host flags, the schedule type passed in, the option expected on, and
  // the type expected back in schedType afterwards.
  struct Case {
    bool insurerChanged, defaultSched;
    std::string given;
    int option;
    std::string returned;
  };
  // For example, {false, true, "XYZ", 1, "MTA"}: an unknown type with defaultSched set selects
  // option 1 and hands back "MTA". With insurerChanged set, defaultSched alone decides, so "CP"
  // becomes MTA and "MTA" becomes NRMA. Known types match in any case and come back upper-case.
  const std::vector<Case> cases = {
      {false, false, "NRMA", 0, "NRMA"}, {false, false, "mta", 1, "MTA"},
      {false, false, "3rd", 2, "3RD"},   {false, false, "Cp", 3, "CP"},
      {false, false, "", 0, "NRMA"},     {false, true, "", 1, "MTA"},
      {false, true, "XYZ", 1, "MTA"},    {false, false, "XYZ", 0, "NRMA"},
      {true, true, "CP", 1, "MTA"},      {true, false, "MTA", 0, "NRMA"},
  };
  for (const Case& c : cases) {
    insurerChanged = c.insurerChanged;
    defaultSched = c.defaultSched;
    schedType = c.given;
    // Starts at -2 so that a script that never ran shows up apart from -1, meaning no option on.
    int option = -2;
    EXPECT_EQ(Open(eEdit,
                   [&](frmLabour& f) {
                     option = SelectedOption(f);
                     EXPECT_TRUE(option >= 0 && f.FGLabourItems(option).Visible()) << c.given;
                   }),
              0);
    EXPECT_EQ(option, c.option) << c.given;
    // The editor writes the chosen type back into the fixture's schedType through ShowLabourForm.
    EXPECT_EQ(schedType, c.returned) << c.given;
  }
}

TEST_F(SessionTest, AScheduleListIsReadOnceButAnEmptyOneAgain) {
  // Expected reads are {0, 1, 2, 2}. NRMA and MTA are read once even when chosen again. The empty
  // 3RD list is read again each of the two times it is chosen.
  auto counting = Watch();
  Open(eEdit, [&](frmLabour& f) {
    // Only the five schedule-0 N1 items of StandardItems are listed; the schedule-3 item with the
    // same id is not.
    EXPECT_EQ(f.FGLabourItems(0).Rows(), 6); // header + five NRMA items
    Alt('M');                                // the MTA schedule, by its key
    EXPECT_TRUE(f.optSchedule(1).Value() && f.FGLabourItems(1).Visible());
    EXPECT_FALSE(f.FGLabourItems(0).Visible() || f.lblLoading.Visible());
    user.Click(f.txtSearch); // the search covers the schedule shown
    user.Type("windscreen\r");
    EXPECT_EQ(f.fgSearch.TextMatrix(1, 0), "200");
    for (int option : {0, 2, 0, 2}) // no 3RD items: placeholder only
      EXPECT_TRUE(user.Click(f.optSchedule(option)));
    EXPECT_EQ(f.FGLabourItems(2).Rows(), 2);
    EXPECT_EQ(f.SchedType(), "3RD");
  });
  EXPECT_EQ(counting->schedules, (std::vector<long>{0, 1, 2, 2}));
  EXPECT_EQ(schedType, "3RD");
}

TEST_F(SessionTest, TheStatusBoxKeepsItsFirstMessageAndALoadErrorIsReported) {
  // A second ShowStatusBox while the box is up keeps the first message.
  host::StatusBox().ShowStatusBox("first");
  // Ignored while the first message is still up.
  host::StatusBox().ShowStatusBox("second");
  EXPECT_EQ(host::StatusBox().lblMsg.Caption(), "first");
  host::StatusBox().HideStatusBox();

  // A catalogue that cannot be read: reported, and the editor still opens.
  data::SetCatalogueLocation(dir.File("no-such-catalogue.db"));
  bool opened = false;
  Open(eEdit, [&](frmLabour& f) { opened = f.Visible(); });
  EXPECT_TRUE(opened);
  // After the error the mouse pointer is back at its default of 0.
  EXPECT_EQ(forms::Screen.MousePointer(), 0);
  ASSERT_EQ(runtime.Messages().size(), 1u);
  const auto& m = runtime.Messages()[0];
  EXPECT_EQ(m.title + " " + std::to_string(m.style), "Labour form 16");
  EXPECT_EQ(
      m.prompt.rfind("Error No: " + std::to_string(3709 + 2147221504LL) + "\r\nDescription: ", 0),
      0u)
      << m.prompt;
  EXPECT_NE(m.prompt.find("no-such-catalogue.db"), std::string::npos);
  EXPECT_NE(m.prompt.find("\r\nSource: "), std::string::npos);
}

TEST_F(SessionTest, NoRecordSetOrAFailedSessionLeavesNothingLoaded) {
  // After a failed Open, the status box is unloaded, the loaded flag is cleared and the pointer is
  // reset.
  auto nothingLoaded = [&] {
    EXPECT_FALSE(host::StatusBox().Loaded());
    EXPECT_FALSE(host::gbLabourFormLoaded);
    EXPECT_EQ(forms::Screen.MousePointer(), 0);
  };
  data::RecordsetPtr given = quote;
  // With no record set, ShowLabourForm raises before the form shows, so the script queued by Open
  // is never played; Reset below drops it.
  quote.reset();
  EXPECT_EQ(ErrorNumber([&] { Open(eEdit); }), err::kInvalidCall);
  nothingLoaded();
  runtime.Reset(); // the queued script was never played

  quote = given;
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  Stored();
  frmLabour* form = nullptr;
  EXPECT_EQ(ErrorNumber([&] {
              Open(eEdit, [&](frmLabour& f) {
                form = &f;
                // An error raised inside the session leaves Open with its own number, and the form
                // is unloaded afterwards.
                throw Error(5, "the desktop went away", "test");
              });
            }),
            5);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Loaded());
  nothingLoaded();
}

TEST_F(SessionTest, SessionsReuseOneFormAndStartAfreshAndViewModeLoadsNoSchedule) {
  frmLabour* first = nullptr;
  Open(eEdit, [&](frmLabour& f) {
    first = &f;
    // Stale text left in the placeholder row; the next session must clear it.
    f.FGSelectedLabour.TextMatrix(1, 1, "left over");
    EXPECT_TRUE(user.Click(f.optSchedule(3)));
  });
  schedType = "mta";
  // View mode reuses the same form but selects no option and loads no schedule. Each list keeps
  // only its header and placeholder (2 rows), and every list and option is disabled.
  Open(eView, [&](frmLabour& f) {
    EXPECT_EQ(&f, first);
    EXPECT_EQ(f.FGSelectedLabour.TextMatrix(1, 1), "");
    EXPECT_EQ(SelectedOption(f), -1);
    EXPECT_EQ(f.lblLoading.Caption(), "Viewed only."); // never loads
    EXPECT_TRUE(f.lblLoading.Visible());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f.FGLabourItems(i).Rows(), 2) << "schedule " << i << " was loaded";
      EXPECT_FALSE(f.FGLabourItems(i).Enabled() || f.optSchedule(i).Enabled());
    }
  });
  // View mode leaves the given type as passed, not upper-cased.
  EXPECT_EQ(schedType, "mta");
  EXPECT_EQ(runtime.Sessions().size(), 2u);
}

TEST_F(SessionTest, EachThreadHasItsOwnEditor) {
  // Holds both threads until both sessions have run, so the two forms exist at once and their
  // addresses can be compared.
  std::latch both(2);
  auto session = [&](const std::string& item, std::string& out, const frmLabour*& form) {
    cipher::InitFieldCipher();
    auto rs = data::QuoteStore::NewItemRecordset();
    std::string type = "NRMA";
    forms::ThreadHeadlessRuntime().QueueModal([&](forms::Form& f) {
      auto& lab = static_cast<frmLabour&>(f);
      form = &lab;
      // A line typed into row 1 before closing; after Close it is the only record in this thread's
      // set.
      lab.FGSelectedLabour.AddItem(item + "\tline\t1\t\t\t\t\t\t\t" + labour::kDefaultRate, 1);
      forms::SimulatedUser().Click(lab.cmdClose);
    });
    CForms().ShowLabourForm(rs, type, "Q", "0", "FORD", "1", "B1", "N1", "M1", "T1", 50, 50, 50,
                            false, false, eEdit);
    both.arrive_and_wait(); // each thread's editor lives on until both have run
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      out += rs->Collect("itemno").ToText();
  };
  std::string a, b;
  const frmLabour *fa = nullptr, *fb = nullptr;
  std::thread ta([&] { session("A1", a, fa); });
  std::thread tb([&] { session("B2", b, fb); });
  ta.join();
  tb.join();
  // Each record set holds only its own thread's line.
  EXPECT_EQ(a + " " + b, "A1 B2");
  EXPECT_NE(fa, fb);
}

} // namespace
} // namespace belvane::test
