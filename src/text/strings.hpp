#pragma once
// Text helpers: blanks, letter case and the Windows-1252 <-> UTF-8 boundary.
// Every text inside the program is UTF-8; enciphered catalogue values are
// Windows-1252 byte strings and cross that boundary only here.

#include "text/programs_api.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace belvane::text {

// Drop spaces at the start, the end, or both (as the forms' Trim does: only
// the space character, code 32).
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
BELVANE_PROGRAMS std::string Trim(std::string_view s);
// The same as Trim, as a view into `s` (no copy).
std::string_view TrimmedView(std::string_view s);

// Upper and lower case of ASCII and Latin-1 letters (U+00C0..U+00FE, and
// U+00FF <-> U+0178); every other character is kept as it is.
BELVANE_PROGRAMS std::string UCase(std::string_view utf8);
BELVANE_PROGRAMS std::string LCase(std::string_view utf8);

// Case-insensitive equality under the rules of UCase.
BELVANE_PROGRAMS bool EqualsNoCase(std::string_view a, std::string_view b);

// A case-free search for one needle, already in upper case (as UCase gives
// it), in many texts (a catalogue search): In says whether a text holds it
// without regard to case under the rules of UCase. The needle is looked at
// once, not for every text; an ASCII needle is matched in place, without an
// upper-case copy of the text: bytes of other characters can never match it.
class NoCaseFinder {
public:
  explicit NoCaseFinder(std::string_view needleUpper);
  bool In(std::string_view haystack) const;
  // The same answer for a text that lies inside `around`, memory that may be
  // read whole (a grid cell inside its row's bytes): a short text is then
  // read in place, where alone it is copied first.
  bool In(std::string_view haystack, std::string_view around) const;

private:
  std::string needle_;
  bool ascii_ = true;
  unsigned char first_ = 0, foldFirst_ = 0, last_ = 0, foldLast_ = 0;
};

// A text's signature for NoCaseFinder's search: one of 64 bits for each run
// of three bytes in its upper-case form (UCase), whatever its length. A text
// holding a needle holds every run of three bytes of the needle, so its
// signature has every bit of the needle's (the signature of the needle as
// NoCaseFinder takes it): a text whose signature lacks one cannot hold the
// needle, and only the others need to be searched. A needle shorter than
// three bytes has no bits, so every text is searched for it.
BELVANE_PROGRAMS std::uint64_t NoCaseSignature(std::string_view text);

// True when the text is well-formed UTF-8: no overlong forms, no
// surrogates, nothing past U+10FFFF, no cut-off sequence.
BELVANE_PROGRAMS bool IsValidUtf8(std::string_view text);

// The UTF-8 form of one character; surrogates and values past U+10FFFF
// give U+FFFD.
std::string EncodeUtf8(char32_t character);

// Windows-1252 bytes to UTF-8. Every byte maps to a character: the five
// codes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the C1 controls U+0081 etc., so any byte string round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252 bytes. Returns nothing when the text is not valid
// UTF-8 or holds a character Windows-1252 cannot hold.
std::optional<std::string> TryUtf8ToCp1252(std::string_view utf8);

// As TryUtf8ToCp1252, raising error 5 that names the first character that
// cannot be held (or the invalid UTF-8 byte) instead of returning nothing.
std::string Utf8ToCp1252(std::string_view utf8);

} // namespace belvane::text
