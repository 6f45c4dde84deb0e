#pragma once
// What the quote store's parts share: the item table's columns, how a line
// is named in a message, how a value is made storable, and the write
// transaction every change runs in. Inside the library only.

#include "quotes/quote_database.hpp"
#include "quotes/quote_store.hpp"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace belvane::data::quote_rows {

inline constexpr const char* kSource = "Belvane.QuoteStore";

struct ItemField {
  const char* name;
  DataType type;
  const char* sqlType; // in the words of quote_database.hpp
};

// The quote item fields, in record set order. ITEMID is the table's key;
// rowversion counts the item's saves (1 when inserted).
inline constexpr std::array<ItemField, 22> kItemFields{{
    {"ITEMID", DataType::Integer, "{id}"},
    {"DELITEM", DataType::Boolean, "{bool} NOT NULL DEFAULT {false}"},
    {"tag", DataType::VarWChar, "TEXT"},
    {"qtnno", DataType::VarWChar, "TEXT NOT NULL"},
    {"subquote", DataType::VarWChar, "TEXT"},
    {"itemno", DataType::VarWChar, "TEXT"},
    {"script", DataType::VarWChar, "TEXT"},
    {"Category", DataType::VarWChar, "TEXT"},
    {"rrhour", DataType::Double, "{real}"},
    {"rahour", DataType::Double, "{real}"},
    {"pthour", DataType::Double, "{real}"},
    {"report_on", DataType::SmallInt, "{smallint}"},
    {"blend", DataType::SmallInt, "{smallint}"},
    {"allow_tick", DataType::VarWChar, "TEXT"},
    {"Rev", DataType::VarWChar, "TEXT"},
    {"rr_rate2", DataType::Double, "{real}"},
    {"partno", DataType::VarWChar, "TEXT"},
    {"side", DataType::VarWChar, "TEXT"},
    {"mark", DataType::VarWChar, "TEXT"},
    {"qty", DataType::Double, "{real}"},
    {"unitcost", DataType::Double, "{real}"},
    {"rowversion", DataType::Integer, "INTEGER NOT NULL DEFAULT 1"},
}};

inline constexpr size_t kIdField = 0;
inline constexpr size_t kDelItemField = 1;
inline constexpr size_t kQtnnoField = 3;
inline constexpr size_t kItemNoField = 5, kScriptField = 6, kCategoryField = 7;
inline constexpr size_t kAllowField = 13;
inline constexpr size_t kVersionField = 21;
// The fields a save writes: all but the id and the version.
inline constexpr size_t kFirstData = 1, kEndData = kVersionField;

std::string ItemColumns(std::string_view prefix = {});
std::string KindFilter(ItemKind kind);

// A labour line's records stay together in R&R, RA, PAINT order.
inline constexpr const char* kItemOrder =
    " ORDER BY itemno NULLS FIRST, script NULLS FIRST, CASE Category WHEN 'R&R' THEN 0 "
    "WHEN 'RA' THEN 1 WHEN 'PAINT' THEN 2 ELSE 3 END, ITEMID";

// Names a quote item in a message: its item number, description and kind.
std::string DescribeLine(const std::string& itemNo, const std::string& script,
                         const std::string& category);
std::string DescribeItem(const Recordset& items, size_t rec, const std::vector<size_t>& fieldOf,
                         bool original = false);

// A text with a NUL character: one server would keep it cut short where
// another keeps it whole, so no backend stores it.
void RefuseNulText(const std::string& text, const std::string& what, const char* tail = "");
// The value stored for column `i`: converted to the column's type, so the
// database holds only what the loaders read back. A new record's DELITEM
// left Null is stored as False; the allow mask must be a whole number from
// 0 to 7 or Null.
Value StorableValue(const Value& v, size_t i);

// Whether two values of column `i` store alike (a number read back as a
// text, or an integer of another width, is the same value).
bool StoredAlike(const Value& a, const Value& b, size_t i);
// What an estimator calls column `i` of a record of `category`: "Repair
// hours", "Unit price", "Part number".
std::string FieldWords(size_t i, const std::string& category);
// A value of column `i` as the editors show it: numbers in the user's
// locale, an empty field as "(empty)".
std::string ShownValue(const Value& v, size_t i, const std::string& category);

// 32 random hexadecimal digits: a lease's token, a save's identity.
std::string RandomToken();

double DoubleOf(const Value& v);
Clock::time_point TimeOf(const Value& ms);
// "09:14" today, else "07 Dec 2026 09:14".
std::string TimeOfDay(Clock::time_point t);

// Runs `body` in a write transaction, rolled back when it throws.
template <class Fn> auto InTransaction(QuoteDatabase& db, const std::string& qtnno, Fn&& body) {
  // Begun inside the try: a failure in the transaction's first statements
  // (a lock not had in time, a server gone) rolls back too, so the next
  // call starts afresh rather than in a transaction the server has aborted.
  try {
    db.Begin(qtnno);
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      db.Commit();
    } else {
      auto result = body();
      db.Commit();
      return result;
    }
  } catch (...) {
    db.Rollback();
    throw;
  }
}

} // namespace belvane::data::quote_rows
