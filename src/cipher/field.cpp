#include "cipher/field.hpp"

#include "cipher/blowfish.hpp"
#include "cipher/blowfish_string.hpp"
#include "cipher/byte_utils.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace belvane::cipher {

namespace {

constexpr const char* kSource = "Belvane.Cipher";
constexpr long kFileNotFound = 53;
constexpr long kFileAccess = 75;
// A key file is 72 digits and some whitespace; anything much bigger is the
// wrong file.
constexpr std::streamsize kMaxKeyFileBytes = 4096;

// The built-in key: 36 printable character codes. Catalogues are enciphered
// under these values, so they never change.
constexpr std::array<std::uint8_t, kFieldKeyBytes> kBuiltInKey = {
    75, 37, 37,  122, 106, 122, 121, 74, 77, 122, 65, 66, 80, 120, 120, 100, 40, 105,
    47, 86, 123, 96,  91,  123, 96,  47, 37, 38,  86, 75, 79, 90,  124, 94,  39, 50};

static_assert([] {
  for (std::uint8_t c : kBuiltInKey) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}());

std::mutex gHostKeyMutex;
std::optional<std::string> gHostKeyText; // normalised

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<std::string> HostKeyText() {
  std::lock_guard lock(gHostKeyMutex);
  return gHostKeyText;
}

void SetHostKeyText(std::string normalised) {
  {
    std::lock_guard lock(gHostKeyMutex);
    gHostKeyText = std::move(normalised);
  }
  InitFieldCipher();
}

void EnsureKeyed() {
  if (!BlowfishKeyed()) InitFieldCipher();
}

} // namespace

std::string BuiltInCipherKeyText() {
  return StringToHex(
      std::string_view(reinterpret_cast<const char*>(kBuiltInKey.data()), kBuiltInKey.size()));
}

std::string BuildCipherKeyText() { return BuildCipherKeyText(kFieldKeyFilePath); }

std::string BuildCipherKeyText(const std::filesystem::path& machineKeyFile) {
  if (auto host = HostKeyText()) return *host;
  // The link itself counts: a key file that is a link to nowhere is a key
  // file that cannot be read, not an absent one.
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(machineKeyFile, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    throw Error(kFileAccess,
                "Path/File access error: cannot look up the key file " + machineKeyFile.string() +
                    ": " + ec.message(),
                kSource);
  }
  if (std::filesystem::exists(status)) return ReadFieldKeyFile(machineKeyFile);
  return BuiltInCipherKeyText();
}

std::string NormaliseFieldKeyText(std::string_view keyText) {
  std::string digits;
  digits.reserve(2 * kFieldKeyBytes);
  for (std::size_t i = 0; i < keyText.size(); ++i) {
    const char c = keyText[i];
    if (IsSpace(c)) continue;
    if (!IsHexDigit(c)) {
      throw Error(err::kTypeMismatch,
                  "Type mismatch: the key text holds a character at position " +
                      std::to_string(i + 1) + " that is not a hexadecimal digit",
                  kSource);
    }
    digits.push_back(c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (digits.size() != 2 * kFieldKeyBytes) {
    throw Error(err::kInvalidCall,
                "Invalid key: the key text holds " + std::to_string(digits.size()) +
                    " hexadecimal digits; a key is " + std::to_string(2 * kFieldKeyBytes),
                kSource);
  }
  return digits;
}

std::string ReadFieldKeyFile(const std::filesystem::path& path) {
  if (path.empty())
    throw Error(err::kInvalidCall, "Invalid key file: the key file name is empty", kSource);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    std::error_code linkEc;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkEc)))
      throw Error(kFileNotFound,
                  "File not found: key file " + path.string() + " is a link to " +
                      std::filesystem::read_symlink(path, linkEc).string() +
                      ", which does not exist",
                  kSource);
    throw Error(kFileNotFound, "File not found: key file " + path.string(), kSource);
  }
  std::ifstream in;
  if (!ec && !std::filesystem::is_directory(status)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    throw Error(kFileAccess, "Path/File access error: cannot read key file " + path.string(),
                kSource);
  }
  std::string content(static_cast<std::size_t>(kMaxKeyFileBytes) + 1, '\0');
  in.read(content.data(), kMaxKeyFileBytes + 1);
  if (in.bad()) {
    throw Error(kFileAccess, "Path/File access error: cannot read key file " + path.string(),
                kSource);
  }
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (content.size() > static_cast<std::size_t>(kMaxKeyFileBytes)) {
    throw Error(err::kInvalidCall,
                "Invalid key: key file " + path.string() + " is too large to hold a key text",
                kSource);
  }
  try {
    return NormaliseFieldKeyText(content);
  } catch (const Error& e) {
    throw Error(e.Number(), e.Description() + " (key file " + path.string() + ")", kSource);
  }
}

void SetFieldKeyText(std::string_view keyText) { SetHostKeyText(NormaliseFieldKeyText(keyText)); }

void SetFieldKeyFile(const std::filesystem::path& path) { SetHostKeyText(ReadFieldKeyFile(path)); }

void ResetFieldKey() {
  {
    std::lock_guard lock(gHostKeyMutex);
    gHostKeyText.reset();
  }
  InitBlowfishTables();
}

namespace {

std::atomic<std::uint64_t> gKeyStamps{0};

struct ThreadKey {
  std::string text;
  std::uint64_t stamp = 0;
};

ThreadKey& ThisThreadKey() {
  thread_local ThreadKey key;
  return key;
}

} // namespace

void InitFieldCipher() {
  const std::string keyText = BuildCipherKeyText();
  std::array<std::uint8_t, kFieldKeyBytes> key{};
  const std::size_t count = HexToBytes(keyText, key);
  BlowfishInitKey(key, static_cast<int>(count));
  ThreadKey& mine = ThisThreadKey();
  if (mine.stamp == 0 || mine.text != keyText) {
    mine.text = keyText;
    mine.stamp = ++gKeyStamps;
  }
}

std::uint64_t FieldKeyStamp() { return ThisThreadKey().stamp; }

std::string EncryptField(std::string_view utf8) {
  const std::string bytes = text::Utf8ToCp1252(utf8);
  EnsureKeyed();
  return StringToHex(BlowfishEncryptString(bytes));
}

namespace {

// DecryptField one text at a time, for the texts the batch below does not
// take: a text with bytes past its last whole block, or one it cannot read,
// for which this raises the error.
// The deciphered bytes as UTF-8 into `value`. Most catalogue values are
// plain ASCII, which reads the same in Windows-1252 and UTF-8.
// Eight bytes are tested at a time, the last eight (or, in a short text,
// two overlapping runs of four, or its first, middle and last byte) in one
// more test rather than byte by byte.
bool IsAscii(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t high = 0;
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, sizeof word);
      high |= word;
    }
    std::memcpy(&word, p + n - 8, sizeof word);
    high |= word;
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    high = first | last;
  } else if (n > 0) {
    high = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
           static_cast<unsigned char>(p[n - 1]);
  }
  return (high & 0x8080808080808080ULL) == 0;
}

void AssignUtf8(std::string& value, std::string_view bytes) {
  if (IsAscii(bytes))
    value.assign(bytes.data(), bytes.size());
  else
    value = text::Cp1252ToUtf8(bytes);
}

// The number eight hexadecimal digits spell, first digit most significant,
// into `word`; false when one is not a digit. All eight are tested at once:
// a byte is a digit when it lies in '0'-'9', or, with the bit of lower case
// set, in 'a'-'f'.
[[gnu::always_inline]] inline bool TryHexToWord(const char* digits, std::uint32_t& word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x80 * kOnes;
  std::uint64_t w;
  std::memcpy(&w, digits, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  // Bytes below 0x80 only, so that adding to a byte never carries into the next.
  if (w & kHigh) return false;
  auto within = [](std::uint64_t x, std::uint8_t lo, std::uint8_t hi) {
    return (x + (0x80 - lo) * kOnes) & ~(x + (0x7F - hi) * kOnes) & kHigh;
  };
  const std::uint64_t digit = within(w, '0', '9');
  const std::uint64_t letter = within(w | 0x20 * kOnes, 'a', 'f');
  if ((digit | letter) != kHigh) return false;
  // Each byte's value (a letter's low four bits and nine), then the pairs
  // joined: the first digit of each pair is the high one.
  const std::uint64_t nibbles = (w & 0x0F * kOnes) + (letter >> 7) * 9;
  std::uint64_t pairs =
      (nibbles & 0x00FF00FF00FF00FFULL) << 4 | (nibbles >> 8 & 0x00FF00FF00FF00FFULL);
  pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFULL;
  pairs = (pairs | pairs >> 16) & 0xFFFFFFFFULL;
  // The first pair is the lowest byte: the word's most significant.
  word = __builtin_bswap32(static_cast<std::uint32_t>(pairs));
  return true;
}

std::string DecryptOneField(std::string_view fieldText) {
  std::string bytes = HexToString(fieldText);
  if (bytes.size() < kBlowfishBlockBytes) {
    throw Error(err::kSubscript,
                "Subscript out of range: an enciphered field text of " +
                    std::to_string(fieldText.size()) +
                    " digits is shorter than one block (16 digits)",
                kSource);
  }
  EnsureKeyed();
  BlowfishDecryptInPlace(bytes);
  std::string value;
  AssignUtf8(value, bytes);
  return value;
}

// Room on the stack for the blocks of a catalogue row's fields.
constexpr std::size_t kBatchBytes = 256;

} // namespace

std::string DecryptField(std::string_view fieldText) {
  // A value of up to seven bytes is one block (the commonest catalogue
  // value): its digits read eight at a time straight into the block's two
  // words, without the batch's buffers.
  std::uint32_t left = 0, right = 0;
  if (fieldText.size() / 2 == kBlowfishBlockBytes && TryHexToWord(fieldText.data(), left) &&
      TryHexToWord(fieldText.data() + 8, right)) {
    EnsureKeyed();
    BlowfishDecipherBlock(left, right);
    const std::uint8_t pad = right & 0xFF;
    const std::size_t kept =
        pad <= kBlowfishBlockBytes ? kBlowfishBlockBytes - pad : kBlowfishBlockBytes;
    // The block's bytes in order: each word most significant byte first.
    std::array<char, kBlowfishBlockBytes> bytes;
    if constexpr (std::endian::native == std::endian::little) {
      const std::uint64_t both =
          std::uint64_t{__builtin_bswap32(right)} << 32 | __builtin_bswap32(left);
      std::memcpy(bytes.data(), &both, bytes.size());
    } else {
      std::memcpy(bytes.data(), &left, 4);
      std::memcpy(bytes.data() + 4, &right, 4);
    }
    // A pad count is below 0x80 itself: a block of ASCII bytes is a value
    // of ASCII characters, which reads the same in UTF-8.
    if (((left | right) & 0x80808080u) == 0) {
      std::string value(bytes.data(), bytes.size());
      value.resize(kept);
      return value;
    }
    std::string value;
    AssignUtf8(value, std::string_view(bytes.data(), kept));
    return value;
  }
  std::string value;
  DecryptFields(std::span(&fieldText, 1), std::span(&value, 1));
  return value;
}

void DecryptFields(std::span<const std::string_view> fieldTexts, std::span<std::string> values) {
  if (values.size() != fieldTexts.size()) {
    throw Error(err::kInvalidCall,
                "Invalid procedure call: " + std::to_string(fieldTexts.size()) +
                    " field texts to decipher into " + std::to_string(values.size()) + " values",
                kSource);
  }
  // Every text of whole blocks has its bytes decoded into one buffer; the
  // buffer is deciphered in one call, several blocks at a time, then each
  // value is cut from its bytes. `ends[i]` is where text i's bytes end, or
  // 0 when the text is not in the buffer.
  std::size_t total = 0;
  for (std::string_view t : fieldTexts)
    total += t.size() / 2;
  std::array<std::uint8_t, kBatchBytes> small;
  std::vector<std::uint8_t> large;
  std::uint8_t* buffer = small.data();
  if (total > small.size()) {
    large.resize(total);
    buffer = large.data();
  }
  std::array<std::size_t, 8> smallEnds;
  std::vector<std::size_t> largeEnds;
  std::size_t* ends = smallEnds.data();
  if (fieldTexts.size() > smallEnds.size()) {
    largeEnds.resize(fieldTexts.size());
    ends = largeEnds.data();
  }
  std::size_t used = 0;
  for (std::size_t i = 0; i < fieldTexts.size(); ++i) {
    const std::string_view t = fieldTexts[i];
    ends[i] = 0;
    const std::size_t count = t.size() / 2;
    if (t.empty()) {
      values[i].clear();
    } else if (count >= kBlowfishBlockBytes && count % kBlowfishBlockBytes == 0 &&
               TryHexToBytes(t, buffer + used)) {
      used += count;
      ends[i] = used;
    } else {
      values[i] = DecryptOneField(t);
    }
  }
  if (used == 0) return;
  EnsureKeyed();
  BlowfishDecipherBytes(std::span(buffer, used));
  std::size_t begin = 0;
  for (std::size_t i = 0; i < fieldTexts.size(); ++i) {
    if (ends[i] == 0) continue;
    std::size_t end = ends[i];
    const std::uint8_t pad = buffer[end - 1];
    const std::size_t length = end - begin;
    if (pad <= kBlowfishBlockBytes) end -= pad;
    const std::string_view kept(reinterpret_cast<const char*>(buffer + begin), end - begin);
    begin += length;
    AssignUtf8(values[i], kept);
  }
}

} // namespace belvane::cipher
