#include "text/strings.hpp"

#include "text/error.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace belvane::text {

namespace {

// Characters of the codes 0x80..0x9F in Windows-1252; the undefined ones
// carry their own code.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 character at s[i]; advances i. Returns nothing on an
// invalid sequence (overlong forms, surrogates and truncation included).
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + static_cast<size_t>(extra) >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += static_cast<size_t>(extra) + 1;
  return c;
}

std::optional<unsigned char> ToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (size_t k = 0; k < kHigh.size(); ++k) {
    if (kHigh[k] == c) return static_cast<unsigned char>(0x80 + k);
  }
  return std::nullopt;
}

char32_t UpperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x17E || c == 0x153) return c - 1; // š ž œ
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c == 0x160 || c == 0x17D || c == 0x152) return c + 1; // Š Ž Œ
  return c;
}

template <typename F> std::string MapChars(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII, the common case, maps byte by byte.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(static_cast<char>(f(static_cast<unsigned char>(s[i]))));
      ++i;
      continue;
    }
    size_t start = i;
    auto c = DecodeUtf8(s, i);
    if (!c) { // keep bytes of an invalid sequence as they are
      out.push_back(s[start]);
      i = start + 1;
      continue;
    }
    AppendUtf8(out, f(*c));
  }
  return out;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size())
    if (!DecodeUtf8(text, i)) return false;
  return true;
}

std::string EncodeUtf8(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

std::string LTrim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string_view TrimmedView(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Trim(std::string_view s) { return std::string(TrimmedView(s)); }

std::string UCase(std::string_view utf8) { return MapChars(utf8, UpperChar); }
std::string LCase(std::string_view utf8) { return MapChars(utf8, LowerChar); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii = true;
    for (size_t i = 0; i < a.size(); ++i) {
      auto ca = static_cast<unsigned char>(a[i]);
      auto cb = static_cast<unsigned char>(b[i]);
      if (ca >= 0x80 || cb >= 0x80) {
        ascii = false;
        break;
      }
      if (ca != cb && (ca | 0x20) != (cb | 0x20)) return false;
      if (ca != cb && !((ca | 0x20) >= 'a' && (ca | 0x20) <= 'z')) return false;
    }
    if (ascii) return true;
  }
  return UCase(a) == UCase(b);
}

namespace {

// ASCII letters in upper case; every other byte as it is.
constexpr std::array<unsigned char, 256> kUpperAscii = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return t;
}();

// The bit a byte is compared with set: a letter's two cases differ only in
// bit 0x20, other bytes compare as they are.
unsigned char FoldOf(unsigned char c) { return c >= 'A' && c <= 'Z' ? 0x20 : 0; }

} // namespace

NoCaseFinder::NoCaseFinder(std::string_view needleUpper) : needle_(needleUpper) {
  for (char c : needle_)
    if (static_cast<unsigned char>(c) >= 0x80) ascii_ = false;
  if (needle_.empty()) return;
  const auto head = static_cast<unsigned char>(needle_.front());
  const auto tail = static_cast<unsigned char>(needle_.back());
  foldFirst_ = FoldOf(head);
  first_ = head | foldFirst_;
  foldLast_ = FoldOf(tail);
  last_ = tail | foldLast_;
}

bool NoCaseFinder::In(std::string_view haystack) const { return In(haystack, haystack); }

bool NoCaseFinder::In(std::string_view haystack, std::string_view around) const {
  const size_t n = needle_.size();
  if (n == 0) return true;
  if (!ascii_) return UCase(haystack).find(needle_) != std::string::npos;
  if (haystack.size() < n) return false;
  const auto* needle = reinterpret_cast<const unsigned char*>(needle_.data());
  const auto* p = reinterpret_cast<const unsigned char*>(haystack.data());
  const size_t last = n - 1;
  const size_t starts = haystack.size() - n + 1; // positions a match can start at
  // A candidate start has the needle's first and last bytes in place, each
  // tested with one comparison; the bytes between are then compared.
  auto matchesAt = [&](const unsigned char* at) {
    for (size_t k = 1; k < last; ++k)
      if (kUpperAscii[at[k]] != needle[k]) return false;
    return true;
  };
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen candidate starts at a time: the bytes at `at` and at `at + last`.
  const __m128i vFirst = _mm_set1_epi8(static_cast<char>(first_));
  const __m128i vFoldFirst = _mm_set1_epi8(static_cast<char>(foldFirst_));
  const __m128i vLast = _mm_set1_epi8(static_cast<char>(last_));
  const __m128i vFoldLast = _mm_set1_epi8(static_cast<char>(foldLast_));
  auto candidates = [&](const unsigned char* at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + last));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, vFoldFirst), vFirst),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, vFoldLast), vLast))));
  };
  // True when one of the candidate starts (bit k: the start `at + k`) is a match.
  auto anyAt = [&](const unsigned char* at, unsigned mask) {
    for (; mask != 0; mask &= mask - 1)
      if (matchesAt(at + __builtin_ctz(mask))) return true;
    return false;
  };
  for (; i + 16 <= starts; i += 16)
    if (anyAt(p + i, candidates(p + i))) return true;
  if (i < starts && i > 0) {
    // The last starts, read in place: sixteen ending with the text's last,
    // of which those already tested are dropped.
    const unsigned done = static_cast<unsigned>(16 - (starts - i));
    return anyAt(p + starts - 16, candidates(p + starts - 16) >> done << done);
  }
  if (i < starts && last < 16) {
    // Fewer than sixteen starts in all (a short text): the block read
    // reaches `short_` bytes past the text, or as far before it, and those
    // are read in place when `around` holds them (a grid cell's neighbours
    // in its row). Only a text standing alone is copied.
    const size_t short_ = 16 - starts;
    const auto* from = reinterpret_cast<const unsigned char*>(around.data());
    const auto* to = from + around.size();
    if (p - from >= static_cast<std::ptrdiff_t>(short_)) {
      const unsigned char* at = p - short_;
      return anyAt(p, candidates(at) >> short_);
    }
    if (to - (p + haystack.size()) >= static_cast<std::ptrdiff_t>(short_))
      return anyAt(p, candidates(p) & ((1u << starts) - 1));
    unsigned char rest[32] = {};
    std::memcpy(rest, p, haystack.size());
    return anyAt(rest, candidates(rest) & ((1u << starts) - 1));
  }
#endif
  for (; i < starts; ++i)
    if ((p[i] | foldFirst_) == first_ && (p[i + last] | foldLast_) == last_ && matchesAt(p + i))
      return true;
  return false;
}

namespace {

// Eight bytes with ASCII letters in upper case (as kUpperAscii), every other
// byte as it is: a lower-case letter is a byte without its top bit that is
// at least 'a' and at most 'z'. No sum below carries into the next byte.
std::uint64_t UpperAscii8(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t low7 = w & (0x7F * kOnes);
  const std::uint64_t fromA = low7 + (0x80 - 'a') * kOnes;     // top bit: at least 'a'
  const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes; // top bit: past 'z'
  const std::uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kOnes);
  return w ^ (lower >> 2); // 0x80 >> 2 is the case bit 0x20
}

// The bit a run of three bytes sets: a multiplicative hash of the run (its
// first byte the most significant), the product's top six bits.
std::uint64_t RunBit(std::uint64_t run) {
  return std::uint64_t{1} << (((run & 0xFFFFFF) * std::uint64_t{0x9E3779B97F4A7C15}) >> 58);
}

// The bits of the runs that start at bytes `from` to `to` - 1 (below six) of
// eight bytes read first byte the most significant.
std::uint64_t RunBits(std::uint64_t w, size_t from, size_t to) {
  std::uint64_t bits = 0;
  for (size_t k = from; k < to; ++k)
    bits |= RunBit(w >> (40 - 8 * k));
  return bits;
}

// `size` bytes (four or eight) at `p` as a number, the first byte the most
// significant.
template <size_t size> std::uint64_t Load(const char* p) {
  std::conditional_t<size == 8, std::uint64_t, std::uint32_t> w;
  static_assert(sizeof w == size);
  std::memcpy(&w, p, size);
  if constexpr (std::endian::native == std::endian::little)
    w = size == 8 ? __builtin_bswap64(w) : __builtin_bswap32(static_cast<std::uint32_t>(w));
  return w;
}

// The signature of the bytes with ASCII letters folded; with `asciiOnly`,
// nothing when a byte of another character comes (the text's upper-case
// form is then to be signed instead). The text is read eight bytes at a
// time, each read folded at once and giving the six runs that start in its
// first six bytes; no read leaves the text.
template <bool asciiOnly> std::optional<std::uint64_t> SignatureOfBytes(std::string_view text) {
  const size_t n = text.size();
  const char* p = text.data();
  if (n < 3) return 0; // no run; nor has the upper-case form, never longer here
  std::uint64_t w = 0, bits = 0, high = 0;
  if (n < 8) {
    // Eight bytes of which the text's are the first: three bytes, or two
    // reads of four that overlap.
    if (n == 3)
      w = std::uint64_t{static_cast<unsigned char>(p[0])} << 56 |
          std::uint64_t{static_cast<unsigned char>(p[1])} << 48 |
          std::uint64_t{static_cast<unsigned char>(p[2])} << 40;
    else
      w = Load<4>(p) << 32 | Load<4>(p + n - 4) << (32 - 8 * (n - 4));
    high = w;
    bits = RunBits(UpperAscii8(w), 0, n - 2);
  } else {
    size_t i = 0;
    for (; i + 8 <= n; i += 6) {
      w = Load<8>(p + i);
      high |= w;
      w = UpperAscii8(w);
      bits |= RunBit(w >> 40) | RunBit(w >> 32) | RunBit(w >> 24) | RunBit(w >> 16) |
              RunBit(w >> 8) | RunBit(w);
    }
    if (i + 2 < n) {
      // The last runs: from the text's last eight bytes, those that start
      // at `i` or after (the earlier ones are signed already).
      w = Load<8>(p + n - 8);
      high |= w;
      bits |= RunBits(UpperAscii8(w), i + 8 - n, 6);
    }
  }
  if (asciiOnly && (high & 0x8080808080808080) != 0) return std::nullopt;
  return bits;
}

} // namespace

std::uint64_t NoCaseSignature(std::string_view text) {
  if (const auto ascii = SignatureOfBytes<true>(text)) return *ascii;
  return *SignatureOfBytes<false>(UCase(text));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      AppendUtf8(out, kHigh[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::optional<std::string> TryUtf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto c = DecodeUtf8(utf8, i);
    if (!c) return std::nullopt;
    auto b = ToCp1252(*c);
    if (!b) return std::nullopt;
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    auto c = DecodeUtf8(utf8, i);
    if (!c) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "Invalid UTF-8 byte 0x%02X at offset %zu",
                    static_cast<unsigned>(static_cast<unsigned char>(utf8[start])), start);
      throw Error(err::kInvalidCall, buf, "Belvane.Text");
    }
    auto b = ToCp1252(*c);
    if (!b) {
      char buf[128];
      std::snprintf(
          buf, sizeof buf, "Character U+%04X (\"%s\") at offset %zu cannot be held in Windows-1252",
          static_cast<unsigned>(*c), std::string(utf8.substr(start, i - start)).c_str(), start);
      throw Error(err::kInvalidCall, buf, "Belvane.Text");
    }
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

} // namespace belvane::text
