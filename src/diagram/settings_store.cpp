/*
 * Stores the settings tree as a JSON file, called the hive. A streaming reader parses the file
 * into SettingsKey nodes, and FormatHive writes a tree back in the same shape. Each key is an
 * object with optional "values" and "keys" objects, and the top-level object also carries
 * "format". Update follows symbolic links, takes the lock file "<hive>.lock", removes files left
 * by killed writers and reads the current text with Load. It then applies the caller's change,
 * checks the limits, writes a temporary file, syncs it and renames it over the hive. Load reports
 * its problems to a reporter that callers may install, or else to stderr once per message.
 */
#include "diagram/settings_store.hpp"

#include "text/strings.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace belvane::diagram {

namespace {

using Json = nlohmann::ordered_json; // keys keep the order they were written in

// Written into every file and required on load: a file without exactly this string is treated as
// damaged.
constexpr const char* kFormat = "belvane-settings-1";

// Key and value names compare as the registry does: without regard to the
// case of letters.
bool SameName(std::string_view a, std::string_view b) { return text::EqualsNoCase(a, b); }

// Accepts only shortest-form UTF-8 of at most four bytes and rejects surrogates and code points
// above 0x10FFFF. For example, C0 80 decodes to 0 but fails, because a two-byte form must give at
// least 0x80.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must be below size; a lead byte
    // too near the end fails.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Writes two upper-case digits per byte, so byte 0x3A becomes "3A".
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Either case of letter is accepted. An odd length or any non-hex character gives nullopt rather
// than a partial result, and empty input gives an empty string.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Four bytes, least significant first: 258 becomes 02 01 00 00.
std::string NumberBytes(std::uint32_t n) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFFu);
  return b;
}

// Reads up to four bytes, least significant first; shorter input fills only the low bytes.
std::uint32_t BytesNumber(std::string_view b) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return n;
}

// The parser's message without its "[json.exception...] " prefix.
std::string ParseMessage(const std::exception& e) {
  // Only a message that starts with "[json.exception" and contains "] " is trimmed; any other
  // message is returned as it is.
  std::string what = e.what();
  if (const auto close = what.find("] ");
      what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what.erase(0, close + 2);
  return what;
}

// What is wrong with a value's fields; empty when they are sound.
struct ValueFields {
  // Each known field seen in a value object, with the last occurrence kept. count is how many
  // distinct known fields appeared, and other marks any unknown field.
  std::optional<Json> text, number, type, hex;
  bool other = false;
  std::size_t count = 0;
};

// Accepts exactly three shapes: a lone "text" string, a lone "number", or "type" together with
// "hex". Any unknown field rejects the value even when the known fields fit.
std::string FieldsToValue(const ValueFields& f, StoredValue& out) {
  if (f.other)
    return "a value is not {\"text\": ...}, {\"number\": ...} or {\"type\": ..., \"hex\": ...}";
  if (f.count == 1 && f.text) {
    if (!f.text->is_string()) return "a \"text\" value is not a string";
    out = StoredValue{kTextType, f.text->get<std::string>()};
    return {};
  }
  if (f.count == 1 && f.number) {
    const Json& n = *f.number;
    if (n.is_number_unsigned() &&
        n.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      out =
          StoredValue{kNumberType, NumberBytes(static_cast<std::uint32_t>(n.get<std::uint64_t>()))};
      return {};
    }
    // A negative number in the int32 range is stored as its two's-complement bits, so -1 becomes
    // FF FF FF FF, which is written back as 4294967295.
    if (n.is_number_integer() &&
        n.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
        n.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      out =
          StoredValue{kNumberType, NumberBytes(static_cast<std::uint32_t>(n.get<std::int64_t>()))};
      return {};
    }
    return "a \"number\" value is not a 32-bit whole number";
  }
  if (f.count == 2 && f.type && f.hex) {
    const Json& t = *f.type;
    const Json& h = *f.hex;
    // The type must be a non-negative whole number that fits in 32 bits; a float or a negative
    // number is refused.
    if (!t.is_number_unsigned() ||
        t.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return "a value's \"type\" is not a type number";
    if (!h.is_string()) return "a value's \"hex\" is not a string";
    auto bytes = FromHex(h.get_ref<const std::string&>());
    if (!bytes) return "a value's \"hex\" is not hexadecimal bytes";
    out = StoredValue{static_cast<std::uint32_t>(t.get<std::uint64_t>()), std::move(*bytes)};
    return {};
  }
  return "a value is not {\"text\": ...}, {\"number\": ...} or {\"type\": ..., \"hex\": ...}";
}

// Reads the file's JSON as it is parsed, into the tree, without recursion
// (the parser keeps its own stack) and in time linear in the file: names
// are matched (without regard to case) through an index per key.
class HiveReader : public nlohmann::json_sax<Json> {
public:
  // The reader fills root in place, so root must outlive it.
  explicit HiveReader(SettingsKey& root) : root_(root) {}

  // Holds only the first failure message; later Fail calls leave it unchanged.
  std::string problem;
  // ParseHive checks these after the parse: sawFormat is set when the top-level object names
  // "format", and formatRight only when its value is exactly kFormat.
  bool sawFormat = false;
  bool formatRight = false;

  bool null() override { return Scalar(Json(nullptr)); }
  bool boolean(bool b) override { return Scalar(Json(b)); }
  bool number_integer(number_integer_t n) override { return Scalar(Json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return Scalar(Json(n)); }
  bool number_float(number_float_t n, const string_t&) override { return Scalar(Json(n)); }
  bool string(string_t& s) override { return Scalar(Json(std::move(s))); }
  bool binary(binary_t&) override { return Fail("the file holds binary data"); }
  // The format has no lists, so any array fails at once, at the top level or inside a key.
  bool start_array(std::size_t) override {
    if (frames_.empty()) return Fail("the file does not hold a JSON object");
    return Fail("key \"" + Where() + "\" holds a list, which a settings file never does");
  }
  bool end_array() override { return false; }

  // The first object opened is the root key. The meaning of each later object depends on the frame
  // it opens in and on the field name that key() read last.
  bool start_object(std::size_t) override {
    if (frames_.empty()) {
      frames_.push_back({Frame::kKey, &root_, {}});
      return true;
    }
    Frame& top = frames_.back();
    switch (top.kind) {
    case Frame::kKey:
      if (pendingField_ == "values") {
        frames_.push_back({Frame::kValues, top.key, {}});
        return true;
      }
      if (pendingField_ == "keys") {
        frames_.push_back({Frame::kKeys, top.key, {}});
        return true;
      }
      // A "format" given as an object still sets sawFormat, but the parse fails.
      if (frames_.size() == 1 && pendingField_ == "format") {
        sawFormat = true;
        return Fail(std::string("the file does not say \"format\": \"") + kFormat + "\"");
      }
      return Fail("key \"" + Where() + "\" has an unknown entry \"" + pendingField_ + "\"");
    case Frame::kKeys: {
      // path_ holds the keys above, so a subkey that would sit kMaxDepth + 1 levels down is
      // refused before it is made, the same limit HiveLimitProblem applies.
      if (static_cast<int>(path_.size()) >= kMaxDepth)
        return Fail("keys nest deeper than " + std::to_string(kMaxDepth));
      // The path entry is pushed before the frame so that Where() names the new subkey in later
      // messages; end_object pops it.
      path_.push_back(pendingField_);
      frames_.push_back({Frame::kKey, &ChildOf(*top.key, pendingField_), {}});
      return true;
    }
    case Frame::kValues:
      // Values never nest, so one slot for the current value's name is enough.
      valueName_ = pendingField_;
      frames_.push_back({Frame::kValue, top.key, {}});
      return true;
    // A value's fields must be scalars, so an object inside a value fails.
    case Frame::kValue:
      return Fail("a value is not {\"text\": ...}, {\"number\": ...} or {\"type\": ..., \"hex\": "
                  "...}" +
                  Of());
    }
    return false;
  }

  // Checks each field name against its place: a key allows only "values" and "keys" (plus "format"
  // at the top level), "keys" needs subkey names without backslashes, and "values" needs valid
  // value names. Names inside a value object pass here and are sorted out in Scalar.
  bool key(string_t& name) override {
    Frame& top = frames_.back();
    switch (top.kind) {
    case Frame::kKey:
      if (name != "values" && name != "keys" && !(frames_.size() == 1 && name == "format"))
        return Fail("key \"" + Where() + "\" has an unknown entry \"" + name + "\"");
      break;
    case Frame::kKeys:
      if (!ValidName(name) || name.find('\\') != std::string::npos)
        return Fail("key \"" + Where() + "\" has a subkey name that is not allowed");
      break;
    case Frame::kValues:
      if (!ValidName(name))
        return Fail("key \"" + Where() + "\" has a value name that is not allowed");
      break;
    case Frame::kValue:
      break;
    }
    // The name waits here until the next scalar or object decides what it belongs to.
    pendingField_ = std::move(name);
    return true;
  }

  // A value object becomes a StoredValue only when it closes, once all its fields are known.
  bool end_object() override {
    Frame top = std::move(frames_.back());
    frames_.pop_back();
    if (top.kind == Frame::kValue) {
      StoredValue v;
      if (std::string p = FieldsToValue(top.fields, v); !p.empty()) return Fail(p + Of());
      // The size is checked on the decoded bytes, so a "hex" string may run to twice
      // kMaxValueBytes characters.
      if (v.data.size() > kMaxValueBytes)
        return Fail("value \"" + valueName_ + "\" of key \"" + Where() + "\" is larger than " +
                    std::to_string(kMaxValueBytes) + " bytes");
      SetValueOf(*top.key, valueName_, std::move(v));
    } else if (top.kind == Frame::kKey && !frames_.empty()) {
      path_.pop_back();
    }
    return true;
  }

  // Passes on the parser's own syntax error; returning false stops the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return Fail(ParseMessage(e));
  }

private:
  struct Frame {
    enum Kind { kKey, kKeys, kValues, kValue } kind;
    SettingsKey* key;
    ValueFields fields;
  };
  // Names already held by a key, in upper case (as names compare), to the
  // index of the subkey or value.
  struct Index {
    std::unordered_map<std::string, std::size_t> subkeys, values;
  };

  // Handles every JSON value that is not an object. A scalar is allowed only as the top-level
  // "format" or as a field inside a value object.
  bool Scalar(Json value) {
    if (frames_.empty()) return Fail("the file does not hold a JSON object");
    Frame& top = frames_.back();
    switch (top.kind) {
    case Frame::kKey:
      if (frames_.size() == 1 && pendingField_ == "format") {
        sawFormat = true;
        formatRight = value.is_string() && value.get_ref<const std::string&>() == kFormat;
        return true;
      }
      if (pendingField_ == "values")
        return Fail("the values of key \"" + Where() + "\" are not an object");
      if (pendingField_ == "keys")
        return Fail("the subkeys of key \"" + Where() + "\" are not an object");
      return Fail("key \"" + Where() + "\" has an unknown entry \"" + pendingField_ + "\"");
    case Frame::kKeys:
      // The name is pushed only so that Where() includes it in the message; the parse stops right
      // after.
      path_.push_back(pendingField_);
      return Fail("key \"" + Where() + "\" is not an object");
    case Frame::kValues:
      valueName_ = pendingField_;
      return Fail("a value is not an object" + Of());
    case Frame::kValue: {
      // A field named twice counts once, its last value kept.
      ValueFields& f = top.fields;
      std::optional<Json>* field = pendingField_ == "text"     ? &f.text
                                   : pendingField_ == "number" ? &f.number
                                   : pendingField_ == "type"   ? &f.type
                                   : pendingField_ == "hex"    ? &f.hex
                                                               : nullptr;
      if (!field) {
        f.other = true;
        return true;
      }
      // count grows only the first time a known field is set, so a repeated "text" still counts as
      // one field.
      if (!*field) ++f.count;
      *field = std::move(value);
      return true;
    }
    }
    return false;
  }

  // Subkey names that differ only in case merge into one key, found through the per-key index
  // instead of a scan, and the first spelling seen is kept. For example, "Fonts" and then "FONTS"
  // both lead to subkey 0.
  SettingsKey& ChildOf(SettingsKey& key, const std::string& name) {
    Index& index = indexes_[&key];
    // The index recorded for a new name is the subkey count before the new child is appended.
    const auto [it, added] = index.subkeys.try_emplace(text::UCase(name), key.Subkeys().size());
    if (added) return key.AppendChild(name);
    return key.SubkeyAt(it->second);
  }
  // A value name repeated in any case keeps its first spelling and position and takes the last
  // value read.
  void SetValueOf(SettingsKey& key, const std::string& name, StoredValue value) {
    Index& index = indexes_[&key];
    const auto [it, added] = index.values.try_emplace(text::UCase(name), key.Values().size());
    if (added)
      key.AppendValue(name, std::move(value));
    else
      key.ValueAt(it->second) = std::move(value);
  }

  // Joins the current key path with backslashes; the result is empty at the root.
  std::string Where() const {
    std::string where;
    for (const std::string& name : path_)
      where += (where.empty() ? "" : "\\") + name;
    return where;
  }
  std::string Of() { return " (value \"" + valueName_ + "\" of key \"" + Where() + "\")"; }
  // Always returns false, so a callback can return its result to stop the parse.
  bool Fail(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }

  std::string valueName_; // of the value being read
  SettingsKey& root_;
  std::vector<Frame> frames_;
  std::vector<std::string> path_;
  std::string pendingField_;
  std::unordered_map<const SettingsKey*, Index> indexes_;
};

// The text of a string in the file.
std::string Quoted(const std::string& s) { return Json(s).dump(); }

// Picks the most readable form the data allows, so any bytes survive FormatHive and then
// ParseHive. "text" is used only for a text-type value that is valid UTF-8 without zero bytes,
// "number" only for a number-type value of exactly four bytes, and "type" with "hex" for
// everything else.
void AppendValue(std::string& out, const StoredValue& v, const std::string& indent) {
  const std::string inner = indent + "  ";
  if (v.type == kTextType && ValidUtf8(v.data) && v.data.find('\0') == std::string::npos) {
    out += "{\n" + inner + "\"text\": " + Quoted(v.data) + "\n" + indent + "}";
  } else if (v.type == kNumberType && v.data.size() == 4) {
    out +=
        "{\n" + inner + "\"number\": " + std::to_string(BytesNumber(v.data)) + "\n" + indent + "}";
  } else {
    out += "{\n" + inner + "\"type\": " + std::to_string(v.type) + ",\n" + inner + "\"hex\": \"" +
           Hex(v.data) + "\"\n" + indent + "}";
  }
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Loops over short writes and retries on EINTR; any other error returns false and leaves errno set
// for the caller.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// ---- the reporter ----

std::mutex reporterLock;
// A function-local static, built on first use; reporterLock guards every read and write of it.
SettingsReporter& Reporter() {
  static SettingsReporter reporter;
  return reporter;
}

} // namespace

// ---- names and paths ----

bool ValidName(std::string_view name) {
  // Rejects an empty name, one over kMaxNameBytes, one with a zero byte and one that is not
  // well-formed UTF-8.
  return !name.empty() && name.size() <= kMaxNameBytes &&
         name.find('\0') == std::string_view::npos && ValidUtf8(name);
}

// Empty parts from leading, trailing or doubled backslashes are dropped, and an empty path yields
// no parts.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ---- SettingsKey ----

SettingsKey::~SettingsKey() {
  if (subkeys_.empty()) return;
  // An explicit work list takes the place of recursion, so nesting depth cannot exhaust the call
  // stack during destruction.
  std::vector<SettingsKey> doomed = std::move(subkeys_);
  subkeys_.clear();
  while (!doomed.empty()) {
    SettingsKey last = std::move(doomed.back());
    doomed.pop_back();
    for (SettingsKey& sub : last.subkeys_)
      doomed.push_back(std::move(sub));
    last.subkeys_.clear(); // its own destructor then has nothing below it
  }
}

// A linear scan that returns the first name equal without regard to case.
SettingsKey* SettingsKey::Find(std::string_view name) {
  for (SettingsKey& k : subkeys_)
    if (SameName(k.name_, name)) return &k;
  return nullptr;
}

const SettingsKey* SettingsKey::Find(std::string_view name) const {
  return const_cast<SettingsKey*>(this)->Find(name);
}

// Never creates a second subkey whose name differs only in case; a match keeps its original
// spelling.
SettingsKey& SettingsKey::Child(std::string_view name) {
  if (SettingsKey* k = Find(name)) return *k;
  subkeys_.emplace_back(std::string(name));
  return subkeys_.back();
}

// Refuses, with false, a matching subkey that still has children; values inside it do not stop the
// removal.
bool SettingsKey::RemoveLeaf(std::string_view name) {
  for (auto it = subkeys_.begin(); it != subkeys_.end(); ++it)
    if (SameName(it->name_, name)) {
      if (!it->subkeys_.empty()) return false;
      subkeys_.erase(it);
      return true;
    }
  return false;
}

const StoredValue* SettingsKey::Value(std::string_view name) const {
  for (const auto& [n, v] : values_)
    if (SameName(n, name)) return &v;
  return nullptr;
}

// Overwrites in place when a name matches in any case, otherwise appends, so value order is first
// insertion order.
void SettingsKey::SetValue(std::string_view name, StoredValue value) {
  for (auto& [n, v] : values_)
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  values_.emplace_back(std::string(name), std::move(value));
}

// Returns false when no name matches; only the first match is erased.
bool SettingsKey::RemoveValue(std::string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it)
    if (SameName(it->first, name)) {
      values_.erase(it);
      return true;
    }
  return false;
}

// Each step descends through Find, so the names match without regard to case; an empty path
// returns this key.
SettingsKey* SettingsKey::Walk(const std::vector<std::string>& path) {
  SettingsKey* key = this;
  for (const std::string& name : path) {
    key = key->Find(name);
    if (!key) return nullptr;
  }
  return key;
}

const SettingsKey* SettingsKey::Walk(const std::vector<std::string>& path) const {
  return const_cast<SettingsKey*>(this)->Walk(path);
}

// Builds any missing keys along the path through Child, so the call always yields a key.
SettingsKey& SettingsKey::Make(const std::vector<std::string>& path) {
  SettingsKey* key = this;
  for (const std::string& name : path)
    key = &key->Child(name);
  return *key;
}

// Compares with case and in order, recursing into subkeys pair by pair.
bool SettingsKey::operator==(const SettingsKey& other) const {
  if (name_ != other.name_ || values_.size() != other.values_.size() ||
      subkeys_.size() != other.subkeys_.size())
    return false;
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (values_[i].first != other.values_[i].first ||
        values_[i].second.type != other.values_[i].second.type ||
        values_[i].second.data != other.values_[i].second.data)
      return false;
  for (std::size_t i = 0; i < subkeys_.size(); ++i)
    if (!(subkeys_[i] == other.subkeys_[i])) return false;
  return true;
}

// ---- the file's text ----

ParsedHive ParseHive(std::string_view text) {
  // The size is checked before parsing, so an oversized text is refused unread; kMaxHiveFileBytes
  // >> 20 gives the limit in MiB for the message.
  ParsedHive out;
  if (text.size() > kMaxHiveFileBytes) {
    out.problem = "the file is larger than " + std::to_string(kMaxHiveFileBytes >> 20) + " MiB";
    return out;
  }
  SettingsKey root;
  HiveReader reader(root);
  bool read = false;
  try {
    // sax_parse returns false when a reader callback refused, and reader.problem then says why.
    read = Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception& e) {
    // An exception thrown during the parse becomes the problem unless the reader already recorded
    // one.
    if (reader.problem.empty()) reader.problem = ParseMessage(e);
  }
  // A parse that stopped without a recorded reason is reported as not JSON.
  if (!read || !reader.problem.empty()) {
    out.problem = reader.problem.empty() ? "the file is not JSON" : reader.problem;
    return out;
  }
  // The top-level "format" may come after the keys, so it can be judged only once the whole object
  // has been read.
  if (!reader.sawFormat || !reader.formatRight) {
    out.problem = std::string("the file does not say \"format\": \"") + kFormat + "\"";
    return out;
  }
  // The reader accepts a top-level "values" object into the root, so values at the root are
  // refused here.
  if (!root.Values().empty()) {
    out.problem = "the file holds values outside any key";
    return out;
  }
  // Only a fully valid parse moves the tree into out; every problem path returns before this line.
  out.root = std::move(root);
  return out;
}

// Written as the reader reads it, without recursion: each open key is a
// frame on a stack, with how far its subkeys have been written.
std::string FormatHive(const SettingsKey& root) {
  // Every file starts with the format line, and a tree without subkeys is just that line inside
  // braces.
  std::string out = "{\n  \"format\": \"" + std::string(kFormat) + "\"";
  if (root.Subkeys().empty()) return out + "\n}\n";
  out += ",\n  \"keys\": {";
  struct Frame {
    const SettingsKey* key;
    std::size_t next; // the next subkey to write
  };
  std::vector<Frame> stack{{&root, 0}};
  // A key's subkeys sit at 2 + 2 * depth spaces, inside its "keys" object.
  const auto indent = [](std::size_t levels) { return std::string(2 * levels, ' '); };
  while (!stack.empty()) {
    Frame& top = stack.back();
    // At depth d, a subkey's name sits at 4d spaces, its "values" and "keys" lines at 4d + 2 and
    // each value's name at 4d + 4. For example, a first-level subkey's name is at 4 spaces and its
    // fields at 6.
    const std::size_t depth = stack.size(); // of the subkeys of top
    // Once all subkeys are written, this closes the "keys" object at 4d - 2 spaces and, unless
    // this is the root, the key's own object at 4d - 4.
    if (top.next == top.key->Subkeys().size()) {
      // Close the "keys" object, and the key itself unless it is the root.
      out += "\n" + indent(2 * depth - 1) + "}";
      stack.pop_back();
      if (!stack.empty()) out += "\n" + indent(2 * depth - 2) + "}";
      continue;
    }
    const SettingsKey& sub = top.key->Subkeys()[top.next];
    out += std::string(top.next == 0 ? "" : ",") + "\n" + indent(2 * depth) + Quoted(sub.Name()) +
           ": {";
    // next advances before any push, so when the child's frame is popped the parent resumes at the
    // following subkey.
    ++top.next;
    const std::string inner = indent(2 * depth + 1);
    // A key with neither values nor subkeys is written as {} on one line.
    if (sub.Values().empty() && sub.Subkeys().empty()) {
      out += "}";
      continue;
    }
    if (!sub.Values().empty()) {
      out += "\n" + inner + "\"values\": {";
      bool first = true;
      for (const auto& [name, value] : sub.Values()) {
        out += std::string(first ? "" : ",") + "\n" + indent(2 * depth + 2) + Quoted(name) + ": ";
        // Values are written inline in full; only subkeys need the stack.
        AppendValue(out, value, indent(2 * depth + 2));
        first = false;
      }
      out += "\n" + inner + "}";
    }
    if (sub.Subkeys().empty()) {
      out += "\n" + indent(2 * depth) + "}";
      continue;
    }
    // A key with subkeys stays open: its "keys" object opens and it is pushed, and its closing
    // braces are written when its frame is popped.
    out += std::string(sub.Values().empty() ? "" : ",") + "\n" + inner + "\"keys\": {";
    stack.push_back({&sub, 0});
  }
  return out + "\n}\n";
}

// Puts an edited tree through the same limits the reader applies to a file: no values at the root,
// depth at most kMaxDepth, valid names and values within kMaxValueBytes.
std::string HiveLimitProblem(const SettingsKey& root) {
  struct Frame {
    const SettingsKey* key;
    std::size_t depth;
  };
  if (!root.Values().empty()) return "a value must be in a key";
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    const Frame top = stack.back();
    stack.pop_back();
    if (top.depth > static_cast<std::size_t>(kMaxDepth))
      return "keys would nest deeper than " + std::to_string(kMaxDepth);
    for (const auto& [name, value] : top.key->Values()) {
      if (!ValidName(name)) return "a value name is 1 to 255 bytes of UTF-8 without zero bytes";
      if (value.data.size() > kMaxValueBytes)
        return "a value would be larger than " + std::to_string(kMaxValueBytes) + " bytes";
    }
    for (const SettingsKey& sub : top.key->Subkeys()) {
      if (!ValidName(sub.Name()) || sub.Name().find('\\') != std::string::npos)
        return "a key name is 1 to 255 bytes of UTF-8 without zero bytes or backslashes";
      stack.push_back({&sub, top.depth + 1});
    }
  }
  return {};
}

// ---- the file ----

namespace {

// Shared by every HiveFile; SetLockWait changes it for every later Take. It starts at ten seconds.
std::atomic<long long> lockWaitMs{10000};

// The file a hive path stands for: the path itself, or where the symbolic
// links it is lead (relative links from the folder of each link). Empty,
// with the reason, when a link leads nowhere or round in circles.
std::string Resolve(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  fs::path at(path);
  // At most 40 links are followed; a longer chain counts as a loop.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    // Anything that is not a link, including a path that does not exist yet, is returned as the
    // file itself, so a new hive can be created there.
    if (ec || !fs::is_symlink(st)) return at.string();
    fs::path target = fs::read_symlink(at, ec);
    if (ec) {
      why = "the link " + at.string() + " cannot be read: " + ec.message();
      return {};
    }
    // A relative target is taken from the link's own folder, so a link dir/hive pointing to ../h
    // gives dir/../h.
    at = target.is_absolute() ? target : at.parent_path() / target;
    // A link whose target is missing is refused, so writing never creates a file at a link's
    // target.
    if (!fs::exists(fs::symlink_status(at, ec)) || ec) {
      why = "the settings file " + path + " is a link to " + at.string() +
            ", which does not exist; make the file there, or remove the link";
      return {};
    }
  }
  why = "the settings file " + path + " is a link that leads round in circles";
  return {};
}

std::string FolderOf(const std::string& file) {
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  // A bare file name has an empty parent, which means the current folder.
  return dir.empty() ? std::string(".") : dir.string();
}

// Whether a file beside the hive is a new hive text that a writer killed
// before its rename left: "<hive>.tmp-XXXXXX", or an older writer's
// "<hive>.XXXXXX" (six letters and digits, with a capital or a digit among
// them as such names almost always have) holding a hive text or nothing.
bool LeftByAWriter(const std::string& hiveName, const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  // The name must be the hive's name, a dot and at least one more character.
  if (name.size() <= hiveName.size() + 1 ||
      name.compare(0, hiveName.size() + 1, hiveName + ".") != 0)
    return false;
  const std::string suffix = name.substr(hiveName.size() + 1);
  std::error_code ec;
  if (!entry.is_regular_file(ec) || ec) return false;
  struct stat st {};
  // lstat judges a link by itself, and only files owned by this effective user are removed.
  if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  // "tmp-" followed by six characters is the shape of Update's mkstemp names, and such a file
  // counts without its content being read.
  if (suffix.size() == 10 && suffix.compare(0, 4, "tmp-") == 0) return true;
  if (suffix.size() != 6) return false;
  bool marked = false;
  for (const char c : suffix) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
      marked = true;
  }
  if (!marked) return false;
  // With the older six-character suffix, a file counts only when it is empty or its first 64 bytes
  // contain kFormat.
  if (st.st_size == 0) return true;
  std::ifstream in(entry.path(), std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  return std::string_view(head, static_cast<std::size_t>(in.gcount())).find(kFormat) !=
         std::string_view::npos;
}

// Names are collected first and removed afterwards, so the folder is not changed while it is being
// listed; errors are ignored.
void RemoveLeftovers(const std::string& file) {
  const std::string hiveName = std::filesystem::path(file).filename().string();
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(file), ec))
    if (LeftByAWriter(hiveName, entry)) doomed.push_back(entry.path());
  for (const auto& path : doomed)
    std::filesystem::remove(path, ec);
}

// The writers' lock: "<hive>.lock", which only those who may write the hive
// can open (a lock others could open, they could hold for ever), taken with
// a bounded wait.
class WriterLock {
public:
  // Releases and closes only a lock file that was actually opened.
  ~WriterLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  // Empty when taken; else why not.
  std::string Take(const std::string& hive) {
    const std::string path = hive + ".lock";
    struct stat hiveStat {};
    // The hive's group may share the lock when the group may write the hive.
    const mode_t mode =
        (::stat(hive.c_str(), &hiveStat) == 0 && (hiveStat.st_mode & S_IWGRP)) ? 0660 : 0600;
    bool open = false;
    // Fails only when the lock file cannot be opened or is not a regular file; open reports
    // whether people other than the writers might hold it.
    if (std::string why = Open(path, mode, open); !why.empty()) return why;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs.load());
    for (;;) {
      // Tries a non-blocking lock every 20 ms until the deadline, so the wait is bounded by
      // lockWaitMs.
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
      // Any error other than contention or an interrupted call fails at once.
      if (errno != EWOULDBLOCK && errno != EINTR)
        return "cannot lock " + path + ": " + ErrnoText(errno);
      if (std::chrono::steady_clock::now() >= deadline) break;
      ::usleep(20000);
    }
    if (open) {
      // Users who may not write the hive could open this lock file (an
      // older writer made it so): one of them holds it. A fresh lock file
      // that only writers can open takes its place.
      std::string fresh = path + ".XXXXXX";
      const int fd = ::mkstemp(fresh.data());
      // The fresh descriptor replaces the held one only when setting its mode, the rename and the
      // lock all succeed. Otherwise the temporary name is unlinked and the descriptor closed.
      if (fd >= 0 && ::fchmod(fd, mode) == 0 && ::rename(fresh.c_str(), path.c_str()) == 0 &&
          ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::close(fd_);
        fd_ = fd;
        return {};
      }
      if (fd >= 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
      }
    }
    // Reached when the wait ran out and no fresh lock file could be taken.
    return "the settings file " + hive + " is being changed by another program (it holds " + path +
           "); try again in a moment";
  }

private:
  // Opens the lock file; `open` tells whether others than the hive's
  // writers could open it (made by an older writer, or by someone else).
  std::string Open(const std::string& path, mode_t mode, bool& open) {
    // O_NOFOLLOW refuses a lock path that is a symbolic link, and O_CREAT makes the file with mode
    // when it is absent.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) return "cannot open " + path + ": " + ErrnoText(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
      return "the lock file " + path + " is not a plain file; remove it";
    // Permission bits beyond mode mean others may open the file; for example, 0644 against 0600
    // leaves 0044.
    const mode_t wider = st.st_mode & 07777 & ~mode;
    // A lock file owned by someone else cannot be narrowed with fchmod, only marked as open.
    if (st.st_uid != ::geteuid()) {
      open = true;
    } else if (wider != 0) {
      open = true;
      ::fchmod(fd_, mode); // no one else opens it from now on
    }
    return {};
  }

  int fd_ = -1;
};

} // namespace

// Affects every HiveFile in the process.
void HiveFile::SetLockWait(std::chrono::milliseconds wait) { lockWaitMs = wait.count(); }

HiveFile::Loaded HiveFile::Load() const {
  Loaded out;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file or folder is not an error: out keeps exists false and its default root.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return out; // no such file
  out.exists = true;
  std::string text;
  if (fd < 0) {
    // Any other open failure, such as denied permission, marks the file as existing but
    // unreadable.
    out.readError = ErrnoText(errno);
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.readError = ErrnoText(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      // Reading stops just past the size limit, so ParseHive refuses the text as too large rather
      // than the whole file being read.
      if (text.size() > kMaxHiveFileBytes) break;
    }
    ::close(fd);
  }
  // An unreadable file is reported and returned without parsing, and Update then refuses to write
  // over it.
  if (!out.readError.empty()) {
    ReportSettingsProblem("The settings file " + path_ + " cannot be read (" + out.readError +
                          "); it is read as empty, and nothing is written to it until it can be "
                          "read.");
    return out;
  }
  ParsedHive parsed = ParseHive(text);
  out.root = std::move(parsed.root);
  out.problem = std::move(parsed.problem);
  // A damaged file is reported and returned with its problem set, so Update can still replace it
  // after keeping a copy.
  if (!out.problem.empty())
    ReportSettingsProblem("The settings file " + path_ + " is damaged (" + out.problem +
                          "); it is read as empty. Repair it, or remove it to start afresh.");
  return out;
}

// The resolved target must be a regular file with at least one write bit set and writable by this
// process, and its folder must allow entries to be created and renamed.
bool HiveFile::Writable() const {
  std::string why;
  const std::string file = Resolve(path_, why);
  if (file.empty()) return false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(file.c_str(), W_OK) != 0) return false;
  return ::access(FolderOf(file).c_str(), W_OK | X_OK) == 0;
}

bool HiveFile::Update(const std::function<bool(SettingsKey& root)>& change,
                      std::string* error) const {
  // Sets *error only when error is given, and returns false so each failure path is a single
  // return.
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // A link is written through: its target is the file changed.
  std::string why;
  const std::string target = Resolve(path_, why);
  if (target.empty()) return fail(why);
  // From here on, every file step works on the link's target.
  const HiveFile file(target);
  std::error_code ec;
  // Creates the hive's folder when it is missing; a failure here surfaces later, when the
  // temporary file cannot be made.
  std::filesystem::create_directories(FolderOf(target), ec);

  // An existing file marked read-only stays so, for the administrator too.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !file.Writable()) return fail("the settings file " + path_ + " may not be written");

  WriterLock lock;
  // Everything up to the rename runs while the lock is held; the lock is released when lock goes
  // out of scope.
  if (std::string refused = lock.Take(target); !refused.empty()) return fail(refused);
  // Holding the lock, no writer is at work: what a writer leaves beside the
  // hive is a killed writer's.
  RemoveLeftovers(target);

  // The file is read again under the lock, so the change applies to the latest text and no other
  // writer's change is lost.
  Loaded current = file.Load();
  if (!current.readError.empty())
    return fail("the settings file " + path_ + " cannot be read (" + current.readError +
                "), so a change would lose its values; nothing was written");
  // A change that returns false cancels the update: nothing is written and error is left
  // untouched.
  if (!change(current.root)) return false;
  if (std::string beyond = HiveLimitProblem(current.root); !beyond.empty())
    return fail("the change was refused: " + beyond + "; nothing was written");
  const std::string text = FormatHive(current.root);
  if (text.size() > kMaxHiveFileBytes)
    return fail("the change was refused: the settings file would be larger than " +
                std::to_string(kMaxHiveFileBytes >> 20) + " MiB; nothing was written");

  if (!current.problem.empty()) {
    // Keep the damaged file for whoever repairs it; the new file replaces it.
    std::filesystem::copy_file(target, target + ".damaged",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }

  // The temporary file sits in the same folder so that rename can replace the hive at once; its
  // name has the shape RemoveLeftovers recognises.
  std::string tmpl = target + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return fail("cannot write beside " + target + ": " + ErrnoText(errno));
  // The new file takes the old file's permission bits, or 0644 when there is no old file.
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  // errno is saved before close can change it, so the message names the first failure.
  const int writeErr = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return fail("cannot write " + tmpl + ": " + ErrnoText(writeErr));
  }
  // The rename swaps the complete new text in at once, so a reader sees either the old file or the
  // new one.
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail("cannot replace " + target + ": " + ErrnoText(err));
  }
  // Syncing the folder makes the rename itself durable; a failure here is ignored because the new
  // file is already in place.
  if (const int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// ---- reporting ----

void SetSettingsReporter(SettingsReporter reporter) {
  // Replaces the process-wide reporter under the lock.
  std::lock_guard lock(reporterLock);
  Reporter() = std::move(reporter);
}

void ReportSettingsProblem(const std::string& message) {
  // The reporter is copied under the lock and called after the lock is released, so a reporter may
  // itself report or install a reporter without deadlock.
  SettingsReporter reporter;
  {
    std::lock_guard lock(reporterLock);
    reporter = Reporter();
    if (!reporter) {
      // Without a reporter, each distinct message goes to stderr only once per process; with one,
      // every message is passed on.
      static std::set<std::string> told;
      if (!told.insert(message).second) return;
    }
  }
  if (reporter) {
    reporter(message);
    return;
  }
  std::fprintf(stderr, "belvane: %s\n", message.c_str());
}

} // namespace belvane::diagram
