/*
 * Parses record-set filter criteria into a tree and tests field values against it. A Parser walks
 * the text once with a cursor: ParseOr calls ParseAnd, which calls ParsePrimary, so AND binds
 * tighter than OR, and a parenthesis recurses back into ParseOr under a depth limit. ParseCriteria
 * and ParseComparison each run one parse and then accept nothing but blanks after it. Matches
 * applies one Comparison to a field value, and LikeMatch handles wildcard patterns without regard
 * to case.
 */
#include "data/criteria.hpp"

#include "text/c_number.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace belvane::data {

namespace {

// How much of a criteria text an error quotes: enough to recognise it.
constexpr size_t kQuotedCriteriaChars = 200;

// Raises the bad-criteria error, quoting at most kQuotedCriteriaChars bytes. A longer text is cut
// and its full size appended, so a 250-byte text shows its first 200 bytes and then "... (250
// characters)".
[[noreturn]] void Malformed(std::string_view criteria, std::string_view why) {
  size_t cut = std::min(criteria.size(), kQuotedCriteriaChars);
  // Backs the cut up over UTF-8 continuation bytes (10xxxxxx), so the quote never splits a
  // multi-byte character.
  while (cut > 0 && cut < criteria.size() &&
         (static_cast<unsigned char>(criteria[cut]) & 0xC0) == 0x80)
    --cut; // whole characters only
  std::string quoted(criteria.substr(0, cut));
  if (criteria.size() > kQuotedCriteriaChars)
    quoted += "... (" + std::to_string(criteria.size()) + " characters)";
  throw Error(err::kBadArguments, "Malformed criteria \"" + quoted + "\": " + std::string(why),
              "Belvane.Recordset");
}

// A recursive-descent reader over a borrowed view: pos_ is the cursor every method advances, and
// depth_ counts the parentheses now open. The view must outlive the parser.
class Parser {
public:
  explicit Parser(std::string_view s) : s_(s) {}

  // A run of comparisons joined by OR (or by AND) becomes one node whose
  // children are the operands, so a long run costs no depth.
  CriteriaNode ParseOr() {
    CriteriaNode first = ParseAnd();
    if (!Keyword("OR")) return first;
    CriteriaNode node;
    node.kind = CriteriaNode::Kind::Or;
    node.children.push_back(std::move(first));
    do {
      node.children.push_back(ParseAnd());
    } while (Keyword("OR"));
    return node;
  }

  CriteriaNode ParseAnd() {
    CriteriaNode first = ParsePrimary();
    if (!Keyword("AND")) return first;
    CriteriaNode node;
    node.kind = CriteriaNode::Kind::And;
    node.children.push_back(std::move(first));
    do {
      node.children.push_back(ParsePrimary());
    } while (Keyword("AND"));
    return node;
  }

  CriteriaNode ParsePrimary() {
    SkipBlanks();
    if (Peek() == '(') {
      // Each open parenthesis costs three nested calls, so the bound keeps deep nesting from
      // exhausting the stack; depth_ is only unwound on success, since any error ends the parse.
      if (++depth_ > kMaxCriteriaNesting)
        Malformed(s_,
                  "parentheses nest more than " + std::to_string(kMaxCriteriaNesting) + " deep");
      ++pos_;
      CriteriaNode inner = ParseOr();
      SkipBlanks();
      if (Peek() != ')') Malformed(s_, "missing ')'");
      ++pos_;
      --depth_;
      return inner;
    }
    CriteriaNode node;
    node.cmp = ParseComparisonHere();
    return node;
  }

  Comparison ParseComparisonHere() {
    Comparison c;
    c.field = ParseFieldName();
    SkipBlanks();
    // IS NULL becomes Eq against a null value and IS NOT NULL becomes Ne, which Matches reads as a
    // test for null rather than as an ordering.
    if (Keyword("IS")) {
      bool negate = Keyword("NOT");
      if (!Keyword("NULL")) Malformed(s_, "expected NULL after IS");
      c.op = negate ? CompareOp::Ne : CompareOp::Eq;
      c.value = Value();
      return c;
    }
    c.op = ParseOperator();
    c.value = ParseLiteral();
    // Matches reads the pattern through TextIf, so a number or NULL after LIKE is refused here.
    if (c.op == CompareOp::Like && !c.value.TextIf()) Malformed(s_, "LIKE needs a quoted pattern");
    return c;
  }

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= s_.size();
  }

private:
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
      ++pos_;
  }

  // Consumes a keyword followed by a non-identifier character.
  bool Keyword(std::string_view kw) {
    SkipBlanks();
    // pos_ never passes s_.size(), so the subtraction cannot wrap; comparing toupper of each
    // character with the upper-case keyword makes keywords case-insensitive, and "ORDER" is not
    // taken for OR.
    if (s_.size() - pos_ < kw.size()) return false;
    for (size_t i = 0; i < kw.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != kw[i]) return false;
    }
    size_t after = pos_ + kw.size();
    if (after < s_.size() &&
        (std::isalnum(static_cast<unsigned char>(s_[after])) || s_[after] == '_'))
      return false;
    pos_ = after;
    return true;
  }

  std::string ParseFieldName() {
    SkipBlanks();
    // A bracketed name may hold any character but ']', blanks included; a bare name takes letters,
    // digits, '_' and '&'.
    if (Peek() == '[') {
      size_t end = s_.find(']', pos_);
      if (end == std::string_view::npos) Malformed(s_, "missing ']'");
      std::string name(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      if (name.empty()) Malformed(s_, "empty field name");
      return name;
    }
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) ||
                                s_[pos_] == '_' || s_[pos_] == '&'))
      ++pos_;
    if (pos_ == start) Malformed(s_, "expected a field name");
    return std::string(s_.substr(start, pos_ - start));
  }

  CompareOp ParseOperator() {
    SkipBlanks();
    auto rest = s_.substr(pos_);
    auto take = [&](size_t n, CompareOp op) {
      pos_ += n;
      return op;
    };
    if (rest.starts_with("<=")) return take(2, CompareOp::Le);
    if (rest.starts_with(">=")) return take(2, CompareOp::Ge);
    if (rest.starts_with("<>")) return take(2, CompareOp::Ne);
    if (rest.starts_with("=")) return take(1, CompareOp::Eq);
    if (rest.starts_with("<")) return take(1, CompareOp::Lt);
    if (rest.starts_with(">")) return take(1, CompareOp::Gt);
    if (Keyword("LIKE")) return CompareOp::Like;
    Malformed(s_, "expected an operator (=, <>, <, >, <=, >=, LIKE)");
  }

  Value ParseLiteral() {
    SkipBlanks();
    char q = Peek();
    // Quoted and #-delimited values both become text; only single quotes have the doubled-quote
    // escape, so 'O''Brien' yields O'Brien.
    if (q == '\'' || q == '#') {
      std::string out;
      ++pos_;
      while (true) {
        if (pos_ >= s_.size()) Malformed(s_, "unterminated quoted value");
        char c = s_[pos_++];
        if (c == q) {
          if (q == '\'' && Peek() == '\'') {
            out.push_back('\'');
            ++pos_;
            continue;
          }
          break;
        }
        out.push_back(c);
      }
      return Value(std::move(out));
    }
    if (Keyword("NULL")) return Value();
    if (Keyword("TRUE")) return Value(true);
    if (Keyword("FALSE")) return Value(false);
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
            s_[pos_] == '-' || s_[pos_] == '+' || s_[pos_] == 'e' || s_[pos_] == 'E'))
      ++pos_;
    std::string num(s_.substr(start, pos_ - start));
    if (num.empty()) Malformed(s_, "expected a value");
    // Criteria numbers are written with "." whatever the user's locale.
    auto n = text::ParseCNumber(num);
    if (!n || !std::isfinite(*n)) Malformed(s_, "\"" + num + "\" is not a number");
    // A whole number within 32 bits is an Integer; any other number (a
    // fraction, or too large for 32 bits) is a Double.
    const double d = *n;
    // Examples: "12" gives Integer 12, "12.0" a Double, "1e3" the Integer 1000 (it has no '.'),
    // and "3000000000" a Double because it exceeds INT32_MAX.
    if (num.find('.') == std::string::npos && d >= INT32_MIN && d <= INT32_MAX &&
        d == std::trunc(d))
      return Value(static_cast<int32_t>(d));
    return Value(d);
  }

  std::string_view s_;
  size_t pos_ = 0;
  int depth_ = 0;
};

bool IsAnyRun(char c) { return c == '*' || c == '%'; }
bool IsAnyOne(char c) { return c == '_' || c == '?'; }

// Wildcard matching without recursion: on a mismatch only the most recent
// run wildcard is widened by one character, which is enough because a later
// run can absorb whatever an earlier one would have. At worst the value is
// scanned once per pattern character.
bool LikeAt(std::string_view t, std::string_view p) {
  // runP is the pattern position just after the latest run wildcard, and runT is where that run
  // now ends in the value. Tracing "ABXC" against "A*C": A matches; * sets runP=2 and runT=1; B
  // and then X fail against C and widen the run; then C matches and the pattern is used up.
  size_t ti = 0, pi = 0;
  size_t runP = std::string_view::npos, runT = 0;
  while (ti < t.size()) {
    if (pi < p.size() && IsAnyRun(p[pi])) {
      runP = ++pi;
      runT = ti;
    } else if (pi < p.size() && (IsAnyOne(p[pi]) || p[pi] == t[ti])) {
      ++ti;
      ++pi;
    } else if (runP != std::string_view::npos) {
      pi = runP;
      ti = ++runT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && IsAnyRun(p[pi]))
    ++pi;
  return pi == p.size();
}

} // namespace

// A bare comparison: no AND, OR or parentheses are read.
Comparison ParseComparison(std::string_view criteria) {
  Parser p(criteria);
  Comparison c = p.ParseComparisonHere();
  if (!p.AtEnd()) Malformed(criteria, "unexpected text after the comparison");
  return c;
}

CriteriaNode ParseCriteria(std::string_view criteria) {
  Parser p(criteria);
  CriteriaNode node = p.ParseOr();
  if (!p.AtEnd()) Malformed(criteria, "unexpected text");
  return node;
}

bool LikeMatch(std::string_view textValue, std::string_view pattern) {
  // Both sides are upper-cased, so case is ignored; '_' and '?' in a pattern always match any one
  // character.
  std::string t = text::UCase(textValue), p = text::UCase(pattern);
  return LikeAt(t, p);
}

bool Matches(const Comparison& cmp, const Value& fieldValue) {
  // Eq holds only when both sides are null and Ne only when exactly one is. So a null field
  // satisfies "x <> 5" but not "x IS NOT NULL", and every other operator is false on any null.
  if (cmp.value.IsNull() || fieldValue.IsNull()) {
    bool bothNull = cmp.value.IsNull() && fieldValue.IsNull();
    if (cmp.op == CompareOp::Eq) return bothNull;
    if (cmp.op == CompareOp::Ne) return cmp.value.IsNull() != fieldValue.IsNull();
    return false;
  }
  if (cmp.op == CompareOp::Like) return LikeMatch(fieldValue.ToText(), *cmp.value.TextIf());
  auto order = CompareValues(fieldValue, cmp.value);
  switch (cmp.op) {
  case CompareOp::Eq:
    return order == 0;
  case CompareOp::Ne:
    return order != 0;
  case CompareOp::Lt:
    return order < 0;
  case CompareOp::Gt:
    return order > 0;
  case CompareOp::Le:
    return order <= 0;
  case CompareOp::Ge:
    return order >= 0;
  case CompareOp::Like:
    break;
  }
  return false;
}

} // namespace belvane::data
