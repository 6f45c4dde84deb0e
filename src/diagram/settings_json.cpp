/*
 * Converts between a settings-key tree and the JSON text of a hive file. ParseHive streams the
 * text through HiveReader, a SAX handler that keeps a stack of frames: a key, its "keys" object,
 * its "values" object, and one value. It builds the tree as the parse events arrive and stops at
 * the first problem, keeping only that problem's message. FormatHive writes a tree back with its
 * own explicit stack, in the layout the reader expects. Each value is written in one of the three
 * shapes FieldsToValue accepts: {"text": ...}, {"number": ...} or {"type": ..., "hex": ...}.
 */
#include "diagram/settings_store.hpp"

#include "text/strings.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace belvane::diagram {

namespace {

using Json = nlohmann::ordered_json; // keys keep the order they were written in

// Two upper-case digits per byte, high nibble first; for example the bytes 0x0A 0xFF give "0AFF".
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

// Accepts either case of digit. An odd length or any non-hex character gives nothing rather than a
// partial result.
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

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
std::string NumberBytes(std::uint32_t n) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFFu);
  return b;
}

// Reads at most four bytes, least significant first. Missing bytes count as zero, so the one byte
// 05 reads as 5.
std::uint32_t BytesNumber(std::string_view b) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return n;
}

// The parser's message without its "[json.exception...] " prefix.
std::string ParseMessage(const std::exception& e) {
  std::string what = e.what();
  if (const auto close = what.find("] ");
      what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
    what.erase(0, close + 2);
  return what;
}

// What is wrong with a value's fields; empty when they are sound.
struct ValueFields {
  // Each field holds its JSON value once it is seen. `count` is how many of the four known fields
  // appeared, and `other` is set by any field outside those four.
  std::optional<Json> text, number, type, hex;
  bool other = false;
  std::size_t count = 0;
};

// Returns the empty text and fills `out` when the fields make exactly one accepted shape;
// otherwise returns the message. An unknown field, or a mix such as "text" with "hex", is
// rejected.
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
    // Unsigned values up to 4294967295 are stored as they are.
    if (n.is_number_unsigned() &&
        n.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      out =
          StoredValue{kNumberType, NumberBytes(static_cast<std::uint32_t>(n.get<std::uint64_t>()))};
      return {};
    }
    // Negative integers down to the 32-bit minimum wrap into the unsigned range: -1 is stored as
    // the bytes FF FF FF FF. Floats such as 1.5 fail both tests.
    if (n.is_number_integer() &&
        n.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
        n.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      out =
          StoredValue{kNumberType, NumberBytes(static_cast<std::uint32_t>(n.get<std::int64_t>()))};
      return {};
    }
    return "a \"number\" value is not a 32-bit whole number";
  }
  // The type must be an unsigned JSON integer that fits 32 bits; the hex text must decode to
  // bytes.
  if (f.count == 2 && f.type && f.hex) {
    const Json& t = *f.type;
    const Json& h = *f.hex;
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
  explicit HiveReader(SettingsKey& root) : root_(root) {}

  // The first problem found; later failures keep it.
  std::string problem;
  // sawFormat is set when the root has a "format" entry. formatRight is set only when that entry
  // is the string kHiveFormat, and ParseHive checks both after the parse.
  bool sawFormat = false;
  bool formatRight = false;

  bool null() override { return Scalar(Json(nullptr)); }
  bool boolean(bool b) override { return Scalar(Json(b)); }
  bool number_integer(number_integer_t n) override { return Scalar(Json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return Scalar(Json(n)); }
  bool number_float(number_float_t n, const string_t&) override { return Scalar(Json(n)); }
  bool string(string_t& s) override { return Scalar(Json(std::move(s))); }
  bool binary(binary_t&) override { return Fail("the file holds binary data"); }
  // Every array is refused, so end_array is never reached with a parse still going.
  bool start_array(std::size_t) override {
    if (frames_.empty()) return Fail("the file does not hold a JSON object");
    return Fail("key \"" + Where() + "\" holds a list, which a settings file never does");
  }
  bool end_array() override { return false; }

  // The first object becomes the root key's frame. After that, what an object means depends on the
  // enclosing frame and the name the last key() event left in pendingField_.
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
      // "format" must be a string, so an object here is reported as a missing format.
      if (frames_.size() == 1 && pendingField_ == "format") {
        sawFormat = true;
        return Fail(std::string("the file does not say \"format\": \"") + kHiveFormat + "\"");
      }
      return Fail("key \"" + Where() + "\" has an unknown entry \"" + pendingField_ + "\"");
    case Frame::kKeys: {
      // path_ grows by one for each nested subkey. This caps nesting at kMaxDepth before the child
      // is made.
      if (static_cast<int>(path_.size()) >= kMaxDepth)
        return Fail("keys nest deeper than " + std::to_string(kMaxDepth));
      path_.push_back(pendingField_);
      frames_.push_back({Frame::kKey, &ChildOf(*top.key, pendingField_), {}});
      return true;
    }
    case Frame::kValues:
      valueName_ = pendingField_;
      frames_.push_back({Frame::kValue, top.key, {}});
      return true;
    case Frame::kValue:
      return Fail("a value is not {\"text\": ...}, {\"number\": ...} or {\"type\": ..., \"hex\": "
                  "...}" +
                  Of());
    }
    return false;
  }

  // Checks names as they arrive and stores them in pendingField_ for the next scalar or object
  // event. Field names inside a value are not checked here; Scalar marks unknown ones.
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
    pendingField_ = std::move(name);
    return true;
  }

  // A value frame turns its collected fields into a StoredValue only when its object closes,
  // because only then are all fields known.
  bool end_object() override {
    Frame top = std::move(frames_.back());
    frames_.pop_back();
    if (top.kind == Frame::kValue) {
      StoredValue v;
      if (std::string p = FieldsToValue(top.fields, v); !p.empty()) return Fail(p + Of());
      if (v.data.size() > kMaxValueBytes)
        return Fail("value \"" + valueName_ + "\" of key \"" + Where() + "\" is larger than " +
                    std::to_string(kMaxValueBytes) + " bytes");
      SetValueOf(*top.key, valueName_, std::move(v));
    } else if (top.kind == Frame::kKey && !frames_.empty()) {
      // This undoes the push made in start_object for the subkey. The root frame never pushed a
      // name, so it is not popped for the root.
      path_.pop_back();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return Fail(ParseMessage(e));
  }

private:
  // `key` is the key that receives the subkeys or values found in this frame.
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

  // Every non-object value passes through here, and the enclosing frame decides whether it is
  // allowed.
  bool Scalar(Json value) {
    if (frames_.empty()) return Fail("the file does not hold a JSON object");
    Frame& top = frames_.back();
    switch (top.kind) {
    case Frame::kKey:
      // Only the root may carry "format"; key() refuses the name in deeper keys.
      if (frames_.size() == 1 && pendingField_ == "format") {
        sawFormat = true;
        formatRight = value.is_string() && value.get_ref<const std::string&>() == kHiveFormat;
        return true;
      }
      if (pendingField_ == "values")
        return Fail("the values of key \"" + Where() + "\" are not an object");
      if (pendingField_ == "keys")
        return Fail("the subkeys of key \"" + Where() + "\" are not an object");
      return Fail("key \"" + Where() + "\" has an unknown entry \"" + pendingField_ + "\"");
    case Frame::kKeys:
      // The name is pushed only so that Where() names the offending subkey in the message.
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
      if (!*field) ++f.count;
      *field = std::move(value);
      return true;
    }
    }
    return false;
  }

  // Names match without regard to case, so "Foo" and "FOO" under one key reach the same subkey and
  // their contents merge. The index records the position the new child will take: the size of the
  // subkey list before the append.
  SettingsKey& ChildOf(SettingsKey& key, const std::string& name) {
    Index& index = indexes_[&key];
    const auto [it, added] = index.subkeys.try_emplace(text::UCase(name), key.Subkeys().size());
    if (added) return key.AppendChild(name);
    return key.SubkeyAt(it->second);
  }
  // A value name repeated in any case replaces the earlier value at the earlier position instead
  // of adding a second one.
  void SetValueOf(SettingsKey& key, const std::string& name, StoredValue value) {
    Index& index = indexes_[&key];
    const auto [it, added] = index.values.try_emplace(text::UCase(name), key.Values().size());
    if (added)
      key.AppendValue(name, std::move(value));
    else
      key.ValueAt(it->second) = std::move(value);
  }

  std::string Where() const {
    std::string where;
    for (const std::string& name : path_)
      where += (where.empty() ? "" : "\\") + name;
    return where;
  }
  std::string Of() { return " (value \"" + valueName_ + "\" of key \"" + Where() + "\")"; }
  // Always returns false, which the SAX parser takes as a request to stop.
  bool Fail(std::string why) {
    if (problem.empty()) problem = std::move(why);
    return false;
  }

  std::string valueName_; // of the value being read
  SettingsKey& root_;
  std::vector<Frame> frames_;
  std::vector<std::string> path_;
  std::string pendingField_;
  // One name index per key met during the parse, built lazily.
  std::unordered_map<const SettingsKey*, Index> indexes_;
};

// The text of a string in the file.
std::string Quoted(const std::string& s) { return Json(s).dump(); }

// The text form is used only for valid UTF-8 without zero bytes. A number value must be exactly
// four bytes and is written as unsigned decimal, so -1 appears as 4294967295, which the unsigned
// branch reads back. Anything else is written as its type and hex bytes.
void AppendValue(std::string& out, const StoredValue& v, const std::string& indent) {
  const std::string inner = indent + "  ";
  if (v.type == kTextType && text::IsValidUtf8(v.data) && v.data.find('\0') == std::string::npos) {
    out += "{\n" + inner + "\"text\": " + Quoted(v.data) + "\n" + indent + "}";
  } else if (v.type == kNumberType && v.data.size() == 4) {
    out +=
        "{\n" + inner + "\"number\": " + std::to_string(BytesNumber(v.data)) + "\n" + indent + "}";
  } else {
    out += "{\n" + inner + "\"type\": " + std::to_string(v.type) + ",\n" + inner + "\"hex\": \"" +
           Hex(v.data) + "\"\n" + indent + "}";
  }
}

} // namespace

// ---- the file's text ----

ParsedHive ParseHive(std::string_view text) {
  ParsedHive out;
  // Refused before parsing. kMaxHiveFileBytes >> 20 states the limit in whole MiB.
  if (text.size() > kMaxHiveFileBytes) {
    out.problem = "the file is larger than " + std::to_string(kMaxHiveFileBytes >> 20) + " MiB";
    return out;
  }
  SettingsKey root;
  HiveReader reader(root);
  bool read = false;
  // Syntax errors reach the handler's parse_error. This catch covers exceptions raised while the
  // handler builds the tree, and keeps any problem the handler recorded first.
  try {
    read = Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception& e) {
    if (reader.problem.empty()) reader.problem = ParseMessage(e);
  }
  // A false return with no recorded problem still makes the file unusable.
  if (!read || !reader.problem.empty()) {
    out.problem = reader.problem.empty() ? "the file is not JSON" : reader.problem;
    return out;
  }
  if (!reader.sawFormat || !reader.formatRight) {
    out.problem = std::string("the file does not say \"format\": \"") + kHiveFormat + "\"";
    return out;
  }
  // The root frame accepts a "values" entry like any key, but values directly under the root are
  // refused here.
  if (!root.Values().empty()) {
    out.problem = "the file holds values outside any key";
    return out;
  }
  out.root = std::move(root);
  return out;
}

// Written as the reader reads it, without recursion: each open key is a
// frame on a stack, with how far its subkeys have been written.
std::string FormatHive(const SettingsKey& root) {
  // The root's own values are never written; only "format" and its subkeys are.
  std::string out = "{\n  \"format\": \"" + std::string(kHiveFormat) + "\"";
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
    // depth is the nesting level of top's subkeys. Their names go at 4 × depth spaces: 4 for the
    // root's subkeys, 8 one level down. Their "values" and "keys" entries go two spaces deeper,
    // and value names four spaces deeper.
    const std::size_t depth = stack.size(); // of the subkeys of top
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
    // The count moves on before any push_back, because a push can move the stack and leave `top`
    // dangling.
    ++top.next;
    const std::string inner = indent(2 * depth + 1);
    if (sub.Values().empty() && sub.Subkeys().empty()) {
      out += "}";
      continue;
    }
    if (!sub.Values().empty()) {
      out += "\n" + inner + "\"values\": {";
      bool first = true;
      for (const auto& [name, value] : sub.Values()) {
        out += std::string(first ? "" : ",") + "\n" + indent(2 * depth + 2) + Quoted(name) + ": ";
        AppendValue(out, value, indent(2 * depth + 2));
        first = false;
      }
      out += "\n" + inner + "}";
    }
    if (sub.Subkeys().empty()) {
      out += "\n" + indent(2 * depth) + "}";
      continue;
    }
    // A comma goes before "keys" only when a "values" entry came before it. The subkey's frame is
    // then pushed so its children are written before its later siblings.
    out += std::string(sub.Values().empty() ? "" : ",") + "\n" + inner + "\"keys\": {";
    stack.push_back({&sub, 0});
  }
  return out + "\n}\n";
}
} // namespace belvane::diagram
