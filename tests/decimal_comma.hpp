#pragma once
// The C library's German locale (a decimal comma), as the desktop program
// has it for a German user, for the life of a test; then "C" again.
#include <clocale>

namespace belvane::test {
struct DecimalCommaLocale {
  DecimalCommaLocale() : set(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
  const bool set;
};
} // namespace belvane::test
