#pragma once
// The dialog that makes a new quote (its number and sub-quote, customer,
// vehicle make, model and body from the catalogue, schedule, hourly rates
// and markups) or changes a quote's header (customer, schedule, rates and
// markups; the number and the vehicle stay). Every field has a label with
// its Alt key; Enter stores, Escape closes storing nothing. Figures are read
// under the estimator's numeric locale and checked by the quote store's
// rules (quotes/header_rules.hpp): a refusal is said in the dialog, the
// field it names gets the focus, and everything typed stays as typed. The
// quote is stored through the store (MakeQuote, ChangeHeader) as a version
// of its history.

#include "quotes/quote_store.hpp"

#include <QDialog>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace belvane::quote {

struct CatalogueModel;

class QuoteHeaderDialog : public QDialog {
public:
  // A new quote: the number after the store's highest, the catalogue's
  // vehicles, the rates and markups of `like` (the quote selected) as a
  // start. A catalogue that cannot be read is said in the dialog.
  QuoteHeaderDialog(data::QuoteStore& store, const data::QuoteHeader* like, QWidget* parent);
  // A change of `quote`'s header.
  QuoteHeaderDialog(data::QuoteStore& store, const data::QuoteHeader& quote, QWidget* parent);
  ~QuoteHeaderDialog() override;

  bool Making() const noexcept { return making_; }
  // After Accepted: the quote made or changed, and the version stored (0:
  // the header was already so).
  const data::QuoteHeader& Header() const noexcept { return header_; }
  int Version() const noexcept { return version_; }

  QLineEdit* Number() const noexcept { return number_; }
  QLineEdit* SubQuote() const noexcept { return subquote_; }
  QLineEdit* Customer() const noexcept { return customer_; }
  QComboBox* Make() const noexcept { return make_; }
  QComboBox* Model() const noexcept { return model_; }
  QComboBox* Body() const noexcept { return body_; }
  QComboBox* Schedule() const noexcept { return schedule_; }
  // The rates and markups, in the order of data::kHeaderFigures.
  QLineEdit* Figure(size_t i) const { return figures_.at(i); }
  // What was refused, or why nothing was stored; hidden when nothing was.
  QLabel* Problem() const noexcept { return problem_; }
  QPushButton* StoreButton() const noexcept { return store_button_; }

  // Reads the fields and stores the quote; true when it was stored (the
  // dialog is then accepted), else the problem is shown.
  bool Store();

private:
  void Build(const data::QuoteHeader& start);
  void FillModels();
  void FillBodies();
  void Tell(const QString& problem, QWidget* field);

  data::QuoteStore& store_;
  bool making_;
  data::QuoteHeader header_;
  int version_ = 0;
  std::vector<CatalogueModel> models_;
  QLineEdit* number_ = nullptr;
  QLineEdit* subquote_ = nullptr;
  QLineEdit* customer_ = nullptr;
  QComboBox* make_ = nullptr;
  QComboBox* model_ = nullptr;
  QComboBox* body_ = nullptr;
  QComboBox* schedule_ = nullptr;
  std::array<QLineEdit*, 7> figures_{};
  QLabel* problem_ = nullptr;
  QPushButton* store_button_ = nullptr;
};

// The number after the highest "Q<digits>" of the store ("Q1005"), else
// "Q1001".
std::string NextQuoteNumber(data::QuoteStore& store);

} // namespace belvane::quote
