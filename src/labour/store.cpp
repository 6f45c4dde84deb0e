// frmLabour: the selected grid and the quote item record set. A grid row is
// one labour line; each of its operations (R&R, repair, paint) is a record
// of its own, whose ITEMID the row keeps in columns 13 to 15.

#include "editor/cell_numbers.hpp"
#include "editor/grid_layout.hpp"
#include "editor/modal_session.hpp"
#include "editor/quote_items.hpp"
#include "forms/runtime.hpp"
#include "labour/frm_labour.hpp"
#include "text/error.hpp"
#include "text/number.hpp"
#include "text/strings.hpp"

#include <array>
#include <string>
#include <vector>

namespace belvane::labour {

namespace {

using data::Value;

std::string Hours(const Value& v) {
  return v.IsNull() ? std::string() : text::FormatNumber(v.ToDouble(), text::kHours);
}

// A field read as a whole number, with the value Null stands for.
int IntOr(const Value& v, int whenNull) { return v.IsNull() ? whenNull : v.ToInt32(); }

bool IsTicked(int flag) { return flag == 1; }

// One operation of a line: its category, the grid columns that hold it and
// the record field of its hours.
struct Operation {
  const char* category;
  int hoursCol;
  int idCol;
  int reportCol;
  const char* hoursField;
};
constexpr std::array<Operation, 3> kOperations{{
    {"R&R", col::kRRHours, col::kItemId1, col::kRRReport, "rrhour"},
    {"RA", col::kRAHours, col::kItemId2, col::kRAReport, "rahour"},
    {"PAINT", col::kPTHours, col::kItemId3, col::kPTReport, "pthour"},
}};

using editor::FieldWrite;

constexpr const char* kLineNoun = "Labour item";

} // namespace

std::string frmLabour::DescribeLine(int row) const {
  return editor::DescribeLine(FGSelectedLabour, row, kLineNoun);
}

LabourTotals frmLabour::Totals() const {
  LabourTotals totals;
  const grid::FlexGrid& g = FGSelectedLabour;
  for (int r = 1; r < g.Rows(); ++r) {
    if (text::TrimmedView(g.TextView(r, col::kDescription)).empty()) continue;
    for (size_t i = 0; i < kOperations.size(); ++i) {
      const Operation& op = kOperations[i];
      // Only what the quote can keep is counted (a stored figure beyond what
      // can be typed too): a refused value counts nothing.
      const auto hours =
          editor::KeptCellNumber(g.TextView(r, op.hoursCol), editor::kHoursRule, mrsLab.get(),
                                 g.TextView(r, op.idCol), op.hoursField);
      if (!hours) continue;
      editor::LabourCharge line;
      line.operation = static_cast<editor::Operation>(i);
      line.hours = *hours;
      line.rate = i == 1 ? mdRARate : mdPTRate;
      if (i == 0) {
        const auto own =
            editor::KeptCellNumber(g.TextView(r, col::kRate), editor::kRateRule, mrsLab.get(),
                                   g.TextView(r, col::kItemId1), "rr_rate2");
        line.rate = own ? *own : mdRRRate; // "<Default>", or no rate typed yet
      }
      line.reportOnly = g.TextView(r, op.reportCol) == kTicked;
      totals.Add(line);
    }
  }
  return totals;
}

std::string frmLabour::RunningTotals() const {
  if (!Loaded()) return {};
  return editor::LabourTotalsText(Totals());
}

void frmLabour::SaveChanges() {
  if (meMode != eEdit) return;
  WriteSelectedItems();
  // A save during the session: what it wrote is what the next save and the
  // close box go by.
  editor::FollowWriteBack(FGSelectedLabour, {col::kItemId1, col::kItemId2, col::kItemId3}, *mrsLab,
                          mrsDeletedItems.get(), mHistory);
  editor::GridRowTexts(FGSelectedLabour, mvLoadedLines);
}

void frmLabour::UpdateChanges() {
  if (meMode != eEdit) return;
  FGSelectedLabour.Clear();
  for (int r = FGSelectedLabour.Rows() - 1; r >= 2; --r)
    FGSelectedLabour.RemoveItem(r);
  LayoutSelectedGrid();
  LoadSelectedItems();
}

void frmLabour::FormatFlagCells(long row) {
  grid::FlexGrid& g = FGSelectedLabour;
  g.Row(static_cast<int>(row));
  const int r = static_cast<int>(row);
  for (int c : {col::kRRReport, col::kRAReport, col::kPTReport, col::kBlend, col::kMechanical}) {
    g.CellFontNameAt(r, c, kFlagFont);
    g.CellFontSizeAt(r, c, kFlagFontSize);
  }
  const std::string rate = g.TextMatrix(r, col::kRate);
  if (rate == kNoRate || rate == kDefaultRate) g.CellFontItalicAt(r, col::kRate, true);
}

void frmLabour::AddSelectedRow(const std::string& rowText) {
  FGSelectedLabour.AddItem(rowText);
  FormatFlagCells(FGSelectedLabour.Rows() - 1);
}

void frmLabour::GreyDisallowedCells(std::uint8_t allow) {
  grid::FlexGrid& g = FGSelectedLabour;
  const int r = g.Row();
  auto grey = [&](std::initializer_list<int> cols, int hoursCol) {
    for (int c : cols)
      g.CellBackColorAt(r, c, grid::kGrey);
    g.TextMatrix(r, hoursCol, "");
  };
  if (!(allow & 4)) grey({col::kRRHours, col::kRRReport}, col::kRRHours);
  if (!(allow & 2)) grey({col::kRAHours, col::kRAReport}, col::kRAHours);
  if (!(allow & 1)) grey({col::kPTHours, col::kPTReport, col::kBlend}, col::kPTHours);
}

void frmLabour::LoadSelectedItems() {
  data::Recordset& rs = *mrsLab;
  if (rs.RecordCount() < 1) return;
  rs.MoveFirst();
  std::string prevItem, prevDesc;
  grid::FlexGrid& g = FGSelectedLabour;
  std::vector<std::string> damaged;

  while (!rs.Eof()) {
    if (!editor::IsShownItem(rs)) {
      rs.MoveNext();
      continue;
    }
    const std::string itemNo = rs.Collect("ItemNo").ToText();
    const std::string desc = rs.Collect("Script").ToText();
    // A stored value that does not read as the number it should be (a
    // quote damaged by another program) is taken as empty and named to the
    // estimator, so one damaged line never keeps the quote from opening.
    auto unreadable = [&](const char* what, const Value& v) {
      damaged.push_back("Labour item " +
                        (itemNo.empty() ? std::string("(no item number)") : itemNo) +
                        (desc.empty() ? std::string() : " \"" + desc + "\"") + ": " + what + " \"" +
                        v.ToText() + "\"");
    };
    auto readInt = [&](const char* field, int whenNull, const char* what) {
      const Value& v = rs.Collect(field);
      try {
        return IntOr(v, whenNull);
      } catch (const Error&) {
        unreadable(what, v);
        return whenNull;
      }
    };
    auto readHours = [&](const char* field, const char* what) {
      const Value& v = rs.Collect(field);
      try {
        return Hours(v);
      } catch (const Error&) {
        unreadable(what, v);
        return std::string();
      }
    };
    const int allow = readInt("allow_tick", 7, "allowed operations");
    const int report = readInt("report_on", 0, "report only flag");
    const int blend = readInt("blend", 0, "blend flag");
    const std::string category = rs.Collect("Category").ToText();
    const std::string id = rs.Collect("ITEMID").ToText();
    const std::string flag = IsTicked(report) ? kTicked : kUnticked;

    auto rateText = [&] {
      const Value& rate = rs.Collect("rr_rate2");
      std::string formatted = readHours("rr_rate2", "R&R rate");
      if (!formatted.empty() && rate.ToDouble() == mdRRRate) return std::string(kDefaultRate);
      return formatted;
    };
    auto mechanical = [&] {
      return text::UCase(rs.Collect("partno").ToText()) == "M" ? std::string(kTicked)
                                                               : std::string(kUnticked);
    };

    const bool continues = itemNo == prevItem && text::EqualsNoCase(desc, prevDesc);
    if (!continues) {
      // A new line; its row text by the category of its first record.
      std::vector<std::string> cells;
      const std::string rr = readHours("rrhour", "R&R hours");
      const std::string ra = readHours("rahour", "repair hours");
      const std::string pt = readHours("pthour", "paint hours");
      const std::string allowText = std::to_string(allow);
      const std::string rev = rs.Collect("rev").ToText();
      if (category == "R&R") {
        cells = {itemNo,    desc,      rr,         flag,         ra,        kUnticked, pt,
                 kUnticked, kUnticked, rateText(), mechanical(), allowText, rev,       id};
      } else if (category == "RA") {
        cells = {itemNo,    desc,    rr,        kUnticked, ra,  flag, pt, kUnticked,
                 kUnticked, kNoRate, kUnticked, allowText, rev, "",   id};
      } else if (category == "PAINT") {
        cells = {itemNo,    desc,      rr,
                 kUnticked, ra,        kUnticked,
                 pt,        flag,      IsTicked(blend) ? kTicked : kUnticked,
                 kNoRate,   kUnticked, allowText,
                 rev,       "",        "",
                 id};
      }
      // A line that starts with a record of another category has no row of
      // its own: it is skipped rather than adding the previous line again.
      if (!cells.empty()) {
        std::string rowText;
        for (size_t i = 0; i < cells.size(); ++i) {
          if (i) rowText += '\t';
          rowText += cells[i];
        }
        AddSelectedRow(rowText);
        GreyDisallowedCells(static_cast<std::uint8_t>(allow));
      }
    } else {
      const int r = g.Rows() - 1;
      if (category == "R&R") {
        g.TextMatrix(r, col::kRRHours, readHours("rrhour", "R&R hours"));
        if (IsTicked(report)) g.TextMatrix(r, col::kRRReport, kTicked);
        g.TextMatrix(r, col::kRate, rateText());
        g.TextMatrix(r, col::kMechanical, mechanical());
        g.TextMatrix(r, col::kItemId1, id);
      } else if (category == "RA") {
        g.TextMatrix(r, col::kRAHours, readHours("rahour", "repair hours"));
        if (IsTicked(report)) g.TextMatrix(r, col::kRAReport, kTicked);
        g.TextMatrix(r, col::kItemId2, id);
      } else if (category == "PAINT") {
        g.TextMatrix(r, col::kPTHours, readHours("pthour", "paint hours"));
        if (IsTicked(report)) g.TextMatrix(r, col::kPTReport, kTicked);
        if (IsTicked(blend)) g.TextMatrix(r, col::kBlend, kTicked);
        g.TextMatrix(r, col::kItemId3, id);
      }
    }
    prevItem = itemNo;
    prevDesc = desc;
    rs.MoveNext();
  }

  if (g.Rows() > 2) g.RemoveItem(1);
  editor::FitScrollBarRoom(g, col::kDescription, editor::RowsChange::Filled);

  if (!damaged.empty()) {
    std::string list;
    for (const std::string& d : damaged)
      list += "\r\n" + d;
    forms::MsgBox("Some stored values of this quote's labour lines could not be read and are "
                  "shown empty (an unreadable allow mask as every operation allowed):" +
                      list + "\r\n\r\nCheck these lines; Close stores them as shown.",
                  forms::msgbox::kExclamation, "Labour form");
  }
}

namespace {

// Builds what the writer will do for every row, in the writer's order.
editor::WritePlan PlanWrites(const grid::FlexGrid& g, const std::string& quoteNo,
                             const std::string& subQuoteNo, double rrRate, double raRate,
                             double ptRate) {
  editor::WritePlan plan;
  // What every labour record gets from the session.
  plan.common = {
      {"DELITEM", false, -1}, {"qtnno", Value(quoteNo), -1}, {"subquote", Value(subQuoteNo), -1}};
  auto refuse = [&g](int r, int c, const editor::NumberRule& rule) {
    throw Error(err::kTypeMismatch,
                editor::NumberRefusal(editor::DescribeLine(g, r, kLineNoun),
                                      frmLabour::ColumnTitle(c), g.TextMatrix(r, c), rule) +
                    " Nothing was saved.",
                "frmLabour.WriteSelectedItems");
  };
  for (int r = 1; r < g.Rows(); ++r) {
    const std::string_view itemNo = g.TextView(r, col::kItemNo);
    const std::string_view desc = g.TextView(r, col::kDescription);
    const bool described = !text::TrimmedView(desc).empty();
    for (const Operation& op : kOperations) {
      const std::string_view hours = g.TextView(r, op.hoursCol);
      const std::string_view id = g.TextView(r, op.idCol);
      const bool noHours = text::TrimmedView(hours).empty();
      const auto number =
          noHours ? std::nullopt : editor::ShownCellNumber(hours, editor::kHoursRule);
      // Hours that are no number are refused, never passed over: the line
      // would be lost without a word. The range is checked with the stored
      // record in hand (a stored figure beyond it is kept while unchanged).
      if (described && !noHours && !number) refuse(r, op.hoursCol, editor::kHoursRule);
      if (!(described && number)) {
        if ((!described || text::TrimmedView(hours).empty()) && !id.empty())
          plan.Delete(r, id, op.idCol, op.category);
        continue;
      }
      plan.Write(r, id, op.idCol, op.category);
      auto flagValue = [&](int c, const char* field) {
        const std::string_view f = g.TextView(r, c);
        if (f == kTicked)
          plan.Add(field, int16_t{1}, c);
        else if (f == kUnticked)
          plan.Add(field, int16_t{0}, c);
      };
      plan.Add("itemno", Value(itemNo), col::kItemNo);
      plan.Add("script", Value(desc), col::kDescription);
      plan.Add("Category", Value(op.category), -1);
      const double hoursNumber = *number;
      plan.Add(op.hoursField, hoursNumber, op.hoursCol, editor::kHoursRule);
      flagValue(op.reportCol, "report_on");
      if (op.hoursCol == col::kPTHours) flagValue(col::kBlend, "blend");
      // An empty "Allow" cell (a line typed by hand) is stored as Null,
      // which reads back as every operation allowed.
      const std::string_view allow = g.TextView(r, col::kAllow);
      plan.Add("allow_tick", text::TrimmedView(allow).empty() ? Value() : Value(allow),
               col::kAllow);
      const std::string_view rev = g.TextView(r, col::kRev);
      plan.Add("Rev", rev.empty() ? Value() : Value(rev), col::kRev);
      plan.Add("tag", Value(hoursNumber < 0 ? "D" : "1"), op.hoursCol);
      if (op.hoursCol == col::kRRHours) {
        const std::string_view rate = g.TextView(r, col::kRate);
        // "<Default>", or no rate at all on a line typed by hand, is the
        // session's R&R rate.
        const bool sessionRate = rate == kDefaultRate || text::TrimmedView(rate).empty();
        std::optional<double> own;
        if (!sessionRate && !(own = editor::ShownCellNumber(rate, editor::kRateRule)))
          refuse(r, col::kRate, editor::kRateRule);
        if (sessionRate)
          plan.Add("rr_rate2", Value(rrRate), col::kRate);
        else
          plan.Add("rr_rate2", *own, col::kRate, editor::kRateRule);
        const std::string_view m = g.TextView(r, col::kMechanical);
        if (m == kTicked)
          plan.Add("partno", Value("M"), col::kMechanical);
        else if (m == kUnticked)
          plan.Add("partno", Value(""), col::kMechanical);
      } else {
        plan.Add("rr_rate2", op.hoursCol == col::kRAHours ? raRate : ptRate, -1);
      }
    }
  }
  return plan;
}

// The labour editor's own advice for a refused value: an allow mask comes
// from the schedule, so the line is added again rather than corrected.
std::string RefusedValueAdvice(const FieldWrite& w) {
  if (w.column != col::kAllow) return {};
  return "\"" + w.value.ToText() +
         "\" in \"Allow\" is not a whole number from 0 to 7. Delete the line and add it again "
         "from the schedule.";
}

} // namespace

void frmLabour::WriteSelectedItems() {
  // All or nothing: a row that cannot be written stops the writer before the
  // record set has changed at all.
  editor::WriteBack(
      *mrsLab, PlanWrites(FGSelectedLabour, msQuoteNo, msSubQuoteNo, mdRRRate, mdRARate, mdPTRate),
      mrsDeletedItems.get(),
      {&FGSelectedLabour, kLineNoun, ColumnTitle, RefusedValueAdvice,
       "frmLabour.WriteSelectedItems"},
      &mvAppended);
}

} // namespace belvane::labour
