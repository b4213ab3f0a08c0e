#pragma once
// A small registry: keys ("Comm\\PCI\\Ethernet\\Parms\\TcpIp"), each with
// named string and number values. Kept in one file under the CE root and
// written whole (atomically) after every change. It is the programs' own
// store: nothing here touches the host's configuration.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace plat {

class Registry {
 public:
  using Value = std::variant<std::string, uint32_t>;

  // The process-wide store, in "<CE root>/registry.txt".
  static Registry& Instance();

  explicit Registry(std::string hostFile);

  bool SetString(const std::string& key, const std::string& name, const std::string& value);
  bool SetNumber(const std::string& key, const std::string& name, uint32_t value);
  std::optional<std::string> GetString(const std::string& key, const std::string& name);
  std::optional<uint32_t> GetNumber(const std::string& key, const std::string& name);
  bool DeleteValue(const std::string& key, const std::string& name);
  bool KeyExists(const std::string& key);
  // Reloads from the file (another program may have written it).
  void Reload();

 private:
  bool Set(const std::string& key, const std::string& name, Value v);
  template <typename T>
  std::optional<T> Get(const std::string& key, const std::string& name);
  void LoadLocked();
  bool SaveLocked();
  static std::string Normalize(const std::string& key);

  std::string m_file;
  std::mutex m_mutex;
  bool m_loaded = false;
  std::map<std::string, std::map<std::string, Value>> m_keys;
};

}  // namespace plat
