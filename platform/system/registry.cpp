/*
 * Keeps keys and their typed values in a nested map that mirrors one text file. Each public
 * operation takes m_mutex and then calls LoadLocked, which reads the file on first use; changes go
 * through SaveLocked, which writes the whole map back. Get and Set hold the shared logic behind
 * the typed methods, and both bring the key into one form with Normalize before they look it up.
 * The functions ending in Locked expect the caller to hold the mutex.
 */
#include "platform/system/registry.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace plat {
namespace {

// Values are written one a line: "<kind> <name>=<value>" under "[key]";
// kind is 's' (string) or 'n' (number). Backslash, newline and '=' in names
// and strings are escaped so any text survives.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // The delimiters become letters instead of a backslash before the same character, so escaped
    // text holds no raw '=' or ']': "a=b]" is written as "a\eb\b".
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '=': out += "\\e"; break;
      case ']': out += "\\b"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    // A letter without a meaning of its own stands for itself, which is also how a doubled
    // backslash turns back into one.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'e' ? '=' : c == 'b' ? ']' : c;
  }
  return out;
}

// Finds the first `what` that no backslash precedes as an escape. The character after a backslash
// is skipped unseen, so the second half of a doubled backslash does not start a new escape.
size_t FindUnescaped(const std::string& s, char what) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == what) return i;
  }
  return std::string::npos;
}

}  // namespace

Registry& Registry::Instance() {
  static Registry instance(CeRoot() + "/registry.txt");
  return instance;
}

Registry::Registry(std::string hostFile) : m_file(std::move(hostFile)) {}

// Gives the spellings of a key one form: slashes become backslashes, letters become lower case and
// separators at both ends go. "/Comm/PCI/" and "comm\PCI" both end up as "comm\pci". Separators
// doubled in the middle stay.
std::string Registry::Normalize(const std::string& key) {
  // Key names are compared without regard to ASCII case, as on the panel.
  std::string k;
  for (char c : key) k += (c == '/') ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!k.empty() && k.back() == '\\') k.pop_back();
  while (!k.empty() && k.front() == '\\') k.erase(k.begin());
  return k;
}

void Registry::LoadLocked() {
  if (m_loaded) return;
  // Set before the file is read, so a missing file counts as an empty store and is not tried again
  // until Reload.
  m_loaded = true;
  // It may hold a password hash: a file an older run left readable to all
  // is lowered before it is read.
  MakeHostFilePrivate(m_file);
  m_keys.clear();
  std::ifstream in(m_file, std::ios::binary);
  std::string line, key;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t end = FindUnescaped(line, ']');
      // For "[ab]" the bracket is found at 3, and 2 characters from position 1 are the key.
      // Without a closing bracket the rest of the line is taken.
      key = Unescape(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
      // Naming the key is enough to create it, so a key without values survives a load and a save,
      // and KeyExists finds it.
      m_keys[key];
      continue;
    }
    if (line.size() < 3 || line[1] != ' ') continue;
    size_t eq = FindUnescaped(line, '=');
    if (eq == std::string::npos) continue;
    // The name starts after the kind and the space: in "s port=x" the '=' is at 6, so 4 characters
    // from position 2 are taken.
    std::string name = Unescape(line.substr(2, eq - 2));
    std::string value = Unescape(line.substr(eq + 1));
    if (line[0] == 's') {
      m_keys[key][name] = value;
    } else if (line[0] == 'n') {
      m_keys[key][name] = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    }
  }
}

bool Registry::SaveLocked() {
  std::ostringstream out;
  // Both maps iterate in sorted order, so equal contents give the same text whatever the order of
  // the changes.
  for (const auto& [key, values] : m_keys) {
    out << '[' << Escape(key) << "]\n";
    for (const auto& [name, v] : values) {
      if (const auto* s = std::get_if<std::string>(&v))
        out << "s " << Escape(name) << '=' << Escape(*s) << '\n';
      else
        out << "n " << Escape(name) << '=' << std::get<uint32_t>(v) << '\n';
    }
  }
  std::string text = out.str();
  return WriteHostFileAtomic(m_file, text.data(), text.size(), FileAccess::Private);
}

bool Registry::Set(const std::string& key, const std::string& name, Value v) {
  std::lock_guard lock(m_mutex);
  LoadLocked();
  // The map changes before the file is written. When the save reports false, the new value is
  // still what later reads in this process return.
  m_keys[Normalize(key)][name] = std::move(v);
  return SaveLocked();
}

bool Registry::SetString(const std::string& key, const std::string& name, const std::string& value) {
  return Set(key, name, value);
}

bool Registry::SetNumber(const std::string& key, const std::string& name, uint32_t value) {
  return Set(key, name, value);
}

template <typename T>
std::optional<T> Registry::Get(const std::string& key, const std::string& name) {
  std::lock_guard lock(m_mutex);
  LoadLocked();
  auto k = m_keys.find(Normalize(key));
  if (k == m_keys.end()) return std::nullopt;
  auto v = k->second.find(name);
  if (v == k->second.end()) return std::nullopt;
  // A value of the other type counts as absent; a number stored as a string is not converted.
  if (const auto* t = std::get_if<T>(&v->second)) return *t;
  return std::nullopt;
}

std::optional<std::string> Registry::GetString(const std::string& key, const std::string& name) {
  return Get<std::string>(key, name);
}

std::optional<uint32_t> Registry::GetNumber(const std::string& key, const std::string& name) {
  return Get<uint32_t>(key, name);
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(m_mutex);
  LoadLocked();
  auto k = m_keys.find(Normalize(key));
  // Nothing to delete means false and no write. A key that loses its last value stays in the map.
  if (k == m_keys.end() || k->second.erase(name) == 0) return false;
  return SaveLocked();
}

bool Registry::KeyExists(const std::string& key) {
  std::lock_guard lock(m_mutex);
  LoadLocked();
  return m_keys.count(Normalize(key)) != 0;
}

void Registry::Reload() {
  std::lock_guard lock(m_mutex);
  // Clearing the flag makes LoadLocked empty the map and read again, so values that are no longer
  // in the file disappear.
  m_loaded = false;
  LoadLocked();
}

}  // namespace plat
