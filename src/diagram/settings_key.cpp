/*
 * Holds the in-memory settings tree: it checks names and paths, finds and edits a key's subkeys
 * and values by name without regard to case, frees deep trees without recursion, compares trees
 * exactly, and checks a whole tree against the hive limits. Each key keeps its subkeys and named
 * values in insertion order, so a lookup is a linear scan and the first match wins. Walk and Make
 * turn a path from SplitKeyPath into a key. Walk only follows keys that exist, while Make creates
 * the missing ones through Child.
 */
#include "diagram/settings_store.hpp"

#include "text/strings.hpp"

#include <string>
#include <utility>
#include <vector>

namespace belvane::diagram {

namespace {

// Key and value names compare as the registry does: without regard to the
// case of letters.
bool SameName(std::string_view a, std::string_view b) { return text::EqualsNoCase(a, b); }

} // namespace

// ---- names and paths ----

bool ValidName(std::string_view name) {
  // A name counts only when it is 1 to kMaxNameBytes bytes long, holds no zero byte and is valid
  // UTF-8. Backslashes pass here; key names are checked for them separately.
  return !name.empty() && name.size() <= kMaxNameBytes &&
         name.find('\0') == std::string_view::npos && text::IsValidUtf8(name);
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs once more with start equal to size so that the last part is taken; start then
  // becomes size + 1 and the loop ends.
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
  // Subkeys move onto a work list, so a deeply nested tree is freed in a loop instead of through
  // one nested destructor call per level.
  std::vector<SettingsKey> doomed = std::move(subkeys_);
  subkeys_.clear();
  while (!doomed.empty()) {
    // Each popped key hands its subkeys to the list before it is destroyed at the end of the
    // iteration, so every destructor that runs finds subkeys_ empty.
    SettingsKey last = std::move(doomed.back());
    doomed.pop_back();
    for (SettingsKey& sub : last.subkeys_)
      doomed.push_back(std::move(sub));
    last.subkeys_.clear(); // its own destructor then has nothing below it
  }
}

// Returns the first subkey whose name matches without regard to case, or null. The pointer is
// valid only until subkeys_ next grows or loses an element.
SettingsKey* SettingsKey::Find(std::string_view name) {
  for (SettingsKey& k : subkeys_)
    if (SameName(k.name_, name)) return &k;
  return nullptr;
}

const SettingsKey* SettingsKey::Find(std::string_view name) const {
  return const_cast<SettingsKey*>(this)->Find(name);
}

// Returns an existing subkey, which keeps its own spelling, or appends an empty one spelled as
// given.
SettingsKey& SettingsKey::Child(std::string_view name) {
  if (SettingsKey* k = Find(name)) return *k;
  subkeys_.emplace_back(std::string(name));
  return subkeys_.back();
}

// Removes a subkey only when it has no subkeys of its own; its values do not count. Returns false
// both when no name matches and when the match still has children.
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

// An existing name keeps its position and original spelling and takes the new value; a new name is
// appended at the end.
void SettingsKey::SetValue(std::string_view name, StoredValue value) {
  for (auto& [n, v] : values_)
    if (SameName(n, name)) {
      v = std::move(value);
      return;
    }
  values_.emplace_back(std::string(name), std::move(value));
}

bool SettingsKey::RemoveValue(std::string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it)
    if (SameName(it->first, name)) {
      values_.erase(it);
      return true;
    }
  return false;
}

// An empty path gives this key; the first missing name gives null.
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

// Creates each missing key on the way, so it never fails, and returns the deepest key.
SettingsKey& SettingsKey::Make(const std::vector<std::string>& path) {
  SettingsKey* key = this;
  for (const std::string& name : path)
    key = &key->Child(name);
  return *key;
}

// Equality is exact and ordered: names compare with case, and values and subkeys must match
// position by position.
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
    // The root is depth 0, so a key at depth kMaxDepth passes and any key below it fails.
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

} // namespace belvane::diagram
