/*
 * Builds and runs the dialog that either makes a new quote or changes an existing quote's header,
 * then stores the result. Each constructor sets making_ and passes a starting header to Build.
 * Build lays out the labelled fields and fills the schedule list. Only when making, it also reads
 * the catalogue into models_, so that the make, model and body boxes chain through FillModels and
 * FillBodies. Store reads every field into a copy of header_, checks the figures and hands the
 * result to the store. Any refusal or failure goes through Tell to the problem label and the field
 * concerned, and the dialog stays open. On success header_ holds the stored quote and the dialog
 * is accepted.
 */
#include "quote_header_dialog.hpp"

#include "catalogue_vehicles.hpp"
#include "quote_widgets.hpp"
#include "quotes/header_rules.hpp"
#include "text/error.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace belvane::quote {

namespace {

// The fields' labels with their Alt keys, in the order of kHeaderFigures.
constexpr std::array<const char*, 7> kFigureLabels{"R&&R &rate:",
                                                   "Re&pair rate:",
                                                   "Pa&int rate:",
                                                   "N&ew parts markup (%):",
                                                   "Use&d and exchange parts markup (%):",
                                                   "Rec&ore parts markup (%):",
                                                   "&After-market parts markup (%):"};
// The schedule box offers exactly these four entries, in this order. A stored schedType that is
// not among them leaves setCurrentText with no match.
constexpr std::array<const char*, 4> kSchedules{"NRMA", "MTA", "3RD", "CP"};

// A longest of 0 or less leaves the line edit's own length limit in place, as the customer field
// does.
QLineEdit* Field(const std::string& text, int longest, QWidget* parent) {
  auto* field = new QLineEdit(Q(text), parent);
  if (longest > 0) field->setMaxLength(longest);
  return field;
}

} // namespace

// The search starts at 1000, so an empty store, or one whose numbers are all lower, gives "Q1001".
std::string NextQuoteNumber(data::QuoteStore& store) {
  long highest = 1000;
  for (const data::QuoteHeader& h : store.ListQuotes()) {
    // Numbers that do not start with 'Q', or that are just "Q", take no part in the search.
    if (h.qtnno.size() < 2 || h.qtnno[0] != 'Q') continue;
    long n = 0;
    const char* end = h.qtnno.data() + h.qtnno.size();
    const auto read = std::from_chars(h.qtnno.data() + 1, end, n);
    // The number counts only if the whole rest of the string parses. "Q1004" gives 1004, but
    // "Q1004a" is skipped because read.ptr stops short of end. A number too large for long sets ec
    // and is also skipped.
    if (read.ec == std::errc() && read.ptr == end) highest = std::max(highest, n);
  }
  return "Q" + std::to_string(highest + 1);
}

QuoteHeaderDialog::QuoteHeaderDialog(data::QuoteStore& store, const data::QuoteHeader* like,
                                     QWidget* parent)
    : QDialog(parent), store_(store), making_(true) {
  // With no like, every field keeps the QuoteHeader defaults.
  data::QuoteHeader start;
  if (like) {
    // Only the rates, the markups and the schedule come from like. Its customer, vehicle and
    // sub-quote do not carry over.
    for (const data::HeaderFigure& f : data::kHeaderFigures)
      start.*f.member = like->*f.member;
    start.schedType = like->schedType;
  }
  start.qtnno = NextQuoteNumber(store);
  setWindowTitle("New quote");
  Build(start);
}

QuoteHeaderDialog::QuoteHeaderDialog(data::QuoteStore& store, const data::QuoteHeader& quote,
                                     QWidget* parent)
    : QDialog(parent), store_(store), making_(false), header_(quote) {
  setWindowTitle(Q("Change quote " + quote.qtnno));
  Build(quote);
}

QuoteHeaderDialog::~QuoteHeaderDialog() = default;

void QuoteHeaderDialog::Build(const data::QuoteHeader& start) {
  setObjectName("QuoteHeaderDialog");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Making the label the field's buddy lets its Alt key move focus to the field. The accessible
  // name is the label with its mnemonic markers and colon removed. "&&" is parked as \x01 first,
  // so a literal ampersand survives: "R&&R &rate:" becomes "R&R rate".
  const auto row = [&](const char* label, QWidget* field, const char* name) {
    field->setObjectName(name);
    auto* text = new QLabel(label, this);
    text->setBuddy(field);
    form->addRow(text, field);
    field->setAccessibleName(
        text->text().replace("&&", "\x01").remove('&').replace('\x01', '&').remove(':'));
  };
  // The number, sub-quote and vehicle widgets are created in both modes. Store and the accessors
  // can therefore use them; in change mode they are hidden instead.
  number_ = Field(start.qtnno, 20, this);
  subquote_ = Field(start.subquote, 20, this);
  customer_ = Field(start.customer, 0, this);
  make_ = new QComboBox(this);
  model_ = new QComboBox(this);
  body_ = new QComboBox(this);
  schedule_ = new QComboBox(this);
  for (const char* s : kSchedules)
    schedule_->addItem(s);
  schedule_->setCurrentText(Q(start.schedType));
  if (making_) {
    row("Quote &number:", number_, "Number");
    row("S&ub-quote:", subquote_, "SubQuote");
  } else {
    form->addRow(
        "Quote:",
        new QLabel(Q(start.qtnno + (start.subquote == "0" ? std::string() : "/" + start.subquote)),
                   this));
  }
  row("&Customer:", customer_, "Customer");
  if (making_) {
    row("Ma&ke:", make_, "Make");
    row("&Model:", model_, "Model");
    row("&Body:", body_, "Body");
  } else {
    form->addRow("Vehicle:", new QLabel(Q(start.vehicle), this));
    // The number and the vehicle stay as they are.
    for (QWidget* kept : std::initializer_list<QWidget*>{number_, subquote_, make_, model_, body_})
      kept->hide();
  }
  row("&Schedule:", schedule_, "Schedule");
  // figures_[i], kHeaderFigures[i] and kFigureLabels[i] must describe the same figure. Each row's
  // object name is the figure's words.
  for (size_t i = 0; i < figures_.size(); ++i) {
    const data::HeaderFigure& f = data::kHeaderFigures[i];
    figures_[i] = Field(data::HeaderFigureText(f, start), 12, this);
    figures_[i]->setAlignment(Qt::AlignRight);
    row(kFigureLabels[i], figures_[i], f.words);
  }
  if (!making_) {
    auto* note = new QLabel("A markup you change becomes the quote's previous one: the next time "
                            "its parts are edited, the parts priced with it are priced afresh "
                            "with the new markup, and the parts editor says which.",
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  problem_ = new QLabel(this);
  problem_->setObjectName("Problem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet("color: #a00000");
  problem_->hide();
  layout->addWidget(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  store_button_ = buttons->button(QDialogButtonBox::Ok);
  store_button_->setText(making_ ? "Make the quote" : "Change the header");
  store_button_->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Store(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setMinimumWidth(fontMetrics().averageCharWidth() * 70);

  // In change mode the function returns here, so the catalogue is never read and models_ stays
  // empty.
  if (!making_) {
    figures_[0]->setFocus(); // the rates and markups are what changes most
    figures_[0]->selectAll();
    return;
  }
  try {
    models_ = CatalogueModels();
  } catch (const Error& e) {
    // The error is shown, but building goes on: models_ stays empty, so the make box has no
    // entries and no vehicle is set.
    Tell(Q("The catalogue could not be read, so no vehicle can be chosen: " + e.Description()),
         number_);
  }
  QStringList makes;
  // Each make is listed once, sorted, however many models it has.
  for (const CatalogueModel& m : models_)
    if (!makes.contains(Q(m.make))) makes << Q(m.make);
  makes.sort();
  make_->addItems(makes);
  connect(make_, &QComboBox::currentIndexChanged, this, [this] { FillModels(); });
  connect(model_, &QComboBox::currentIndexChanged, this, [this] { FillBodies(); });
  // The boxes are filled once here, for the make that addItems left current; the connections
  // handle later changes.
  FillModels();
  number_->setFocus();
  number_->selectAll();
}

void QuoteHeaderDialog::FillModels() {
  // The blocker stops clear and addItem from signalling FillBodies for every model added.
  // FillBodies then runs just once, for the final current model.
  const QSignalBlocker quiet(model_);
  model_->clear();
  for (size_t i = 0; i < models_.size(); ++i)
    if (Q(models_[i].make) == make_->currentText())
      model_->addItem(Q(models_[i].Describe()), static_cast<int>(i));
  FillBodies();
}

void QuoteHeaderDialog::FillBodies() {
  body_->clear();
  // When the make has no models, the body box stays empty.
  if (model_->currentIndex() < 0) return;
  try {
    const CatalogueModel& m = models_.at(static_cast<size_t>(model_->currentData().toInt()));
    for (const CatalogueBody& b : CatalogueBodies(m.modelId))
      body_->addItem(Q(b.body), Q(b.bodyId));
  } catch (const Error& e) {
    Tell(Q("The bodies of this model could not be read from the catalogue: " + e.Description()),
         model_);
  }
}

void QuoteHeaderDialog::Tell(const QString& problem, QWidget* field) {
  problem_->setText(problem);
  problem_->setAccessibleName(problem);
  problem_->show();
  if (field) field->setFocus();
  // Only a line edit has its text selected, so the estimator can type over the value refused.
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
}

bool QuoteHeaderDialog::Store() {
  // Starting from header_ keeps every field that this dialog does not show.
  data::QuoteHeader h = header_;
  if (making_) {
    h.qtnno = number_->text().trimmed().toStdString();
    h.subquote = subquote_->text().trimmed().toStdString();
    // With no model chosen, the vehicle fields keep header_'s values. A model with no body passes
    // a null body to SetVehicle.
    if (model_->currentIndex() >= 0) {
      const CatalogueModel& m = models_.at(static_cast<size_t>(model_->currentData().toInt()));
      const CatalogueBody body{body_->currentData().toString().toStdString(),
                               body_->currentText().toStdString()};
      SetVehicle(h, m, body_->currentIndex() >= 0 ? &body : nullptr);
    }
  }
  h.customer = customer_->text().trimmed().toStdString();
  h.schedType = schedule_->currentText().toStdString();
  for (size_t i = 0; i < figures_.size(); ++i) {
    const data::HeaderFigure& f = data::kHeaderFigures[i];
    const data::FigureReading read = data::ReadHeaderFigure(f, figures_[i]->text().toStdString());
    // The first unreadable figure stops the store, and the figures after it are not read.
    if (!read.value) {
      Tell(Q(read.refusal), figures_[i]);
      return false;
    }
    h.*f.member = *read.value;
  }
  // A new quote's previous markups are set equal to its current ones.
  if (making_) { // nothing was priced before
    h.oldNewMarkup = h.newMarkup;
    h.oldUsedMarkup = h.usedMarkup;
    h.oldRecoreMarkup = h.recoreMarkup;
    h.oldAfterMarketMarkup = h.afterMarketMarkup;
  }
  try {
    version_ = making_ ? store_.MakeQuote(h) : store_.ChangeHeader(h);
  } catch (const data::HeaderRefused& refused) {
    const std::string& first = refused.Refusals().front();
    QWidget* field = number_;
    // The field is chosen from the first refusal's wording; any refusal that matches none of these
    // keeps the number field. When several words match, the later test wins.
    if (first.find("ub-quote") != std::string::npos) field = subquote_;
    if (first.find("vehicle") != std::string::npos) field = make_;
    if (first.find("schedule") != std::string::npos) field = schedule_;
    QString said;
    for (const std::string& r : refused.Refusals())
      said += (said.isEmpty() ? "" : "\n") + Q(r);
    Tell((making_ ? "The quote was not made. " : "The header was not changed. ") + said,
         making_ ? field : static_cast<QWidget*>(customer_));
    return false;
  } catch (const Error& e) {
    Tell(Q("Nothing was stored: " + e.Description() +
           " Everything you typed is still here: try again in a moment, or Cancel."),
         store_button_);
    return false;
  }
  // header_ is read back from the store after the store succeeds. If the quote cannot be found,
  // the header just sent is used.
  header_ = store_.GetQuote(h.qtnno).value_or(h);
  accept();
  return true;
}

} // namespace belvane::quote
