#pragma once
// Quote > History...: the quote's saved versions, newest first, with what
// each changed, and a way back to one of them as a new save.

#include "quotes/quote_store.hpp"

#include <functional>
#include <string>

class QWidget;

namespace belvane::quote {

// Shows the history of quote `qtnno` over `parent` and returns the dialog's
// result. A version brought back is told to `restored` in the words the
// status bar shows ("Q1001: version 1 restored as version 4.").
int ShowHistoryDialog(QWidget* parent, data::QuoteStore& store, const std::string& qtnno,
                      const std::function<void(const std::string&)>& restored);

} // namespace belvane::quote
