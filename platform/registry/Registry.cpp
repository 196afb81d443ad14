#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/rtl/TextCase.h"

namespace {

const char* const RootNames[] = {"HKEY_LOCAL_MACHINE\\Software\\Classes", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
const char* const FileHeader = "; registry of the stand-in host\n";

struct TRegValue {
  std::string Name;
  std::string Value;
};

struct TRegKey {
  std::string Path;
  std::vector<TRegValue> Values;
};

// The whole file: keys by their upper-case path, kept in creation order for listing.
class TRegData {
public:
  TRegKey* Find(const std::string& aPath) {
    auto it = FIndex.find(UpperCase(aPath));
    return it == FIndex.end() ? nullptr : &FKeys[it->second];
  }
  // Creates the key and every missing key above it.
  TRegKey& Ensure(const std::string& aPath) {
    if (TRegKey* key = Find(aPath)) return *key;
    const size_t slash = aPath.rfind('\\');
    if (slash != std::string::npos) Ensure(aPath.substr(0, slash));
    FIndex.emplace(UpperCase(aPath), FKeys.size());
    FKeys.push_back({aPath, {}});
    return FKeys.back();
  }
  bool Remove(const std::string& aPath) {
    const std::string prefix = UpperCase(aPath) + "\\";
    const size_t before = FKeys.size();
    std::vector<TRegKey> kept;
    for (TRegKey& key : FKeys) {
      const std::string upper = UpperCase(key.Path);
      if (upper != UpperCase(aPath) && upper.compare(0, prefix.size(), prefix) != 0) kept.push_back(std::move(key));
    }
    FKeys = std::move(kept);
    Reindex();
    return FKeys.size() != before;
  }
  std::vector<std::string> Children(const std::string& aPath) {
    const std::string prefix = UpperCase(aPath) + "\\";
    std::vector<std::string> result;
    for (const TRegKey& key : FKeys) {
      const std::string upper = UpperCase(key.Path);
      if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
          upper.find('\\', prefix.size()) == std::string::npos)
        result.push_back(key.Path.substr(key.Path.rfind('\\') + 1));
    }
    return result;
  }
  const std::vector<TRegKey>& Keys() const { return FKeys; }

private:
  void Reindex() {
    FIndex.clear();
    for (size_t i = 0; i < FKeys.size(); ++i) FIndex.emplace(UpperCase(FKeys[i].Path), i);
  }

  std::vector<TRegKey> FKeys;
  std::map<std::string, size_t> FIndex;
};

TRegValue* FindValue(TRegKey& aKey, std::string_view aName) {
  for (TRegValue& value : aKey.Values)
    if (SameText(value.Name, aName)) return &value;
  return nullptr;
}

std::string Quote(std::string_view aText) {
  std::string result = "\"";
  for (char c : aText) {
    switch (c) {
    case '\\': result += "\\\\"; break;
    case '"': result += "\\\""; break;
    case '\n': result += "\\n"; break;
    case '\r': result += "\\r"; break;
    default: result += c;
    }
  }
  return result + "\"";
}

[[noreturn]] void Damaged(const std::string& aFileName, int aLine) {
  throw ERegistryException(Format("The registry file \"%s\" is damaged at line %d", {aFileName, aLine}));
}

// Reads a quoted text at aPos; aPos ends after the closing quote.
bool Unquote(const std::string& aLine, size_t& aPos, std::string& aText) {
  if (aPos >= aLine.size() || aLine[aPos] != '"') return false;
  aText.clear();
  for (++aPos; aPos < aLine.size(); ++aPos) {
    char c = aLine[aPos];
    if (c == '"') {
      ++aPos;
      return true;
    }
    if (c == '\\') {
      if (++aPos >= aLine.size()) return false;
      switch (aLine[aPos]) {
      case '\\': c = '\\'; break;
      case '"': c = '"'; break;
      case 'n': c = '\n'; break;
      case 'r': c = '\r'; break;
      default: return false;
      }
    }
    aText += c;
  }
  return false;
}

TRegData Parse(const std::string& aContent, const std::string& aFileName) {
  TRegData data;
  TRegKey* current = nullptr;
  std::istringstream in(aContent);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.size() < 3 || line.back() != ']') Damaged(aFileName, number);
      current = &data.Ensure(line.substr(1, line.size() - 2));
      continue;
    }
    if (!current) Damaged(aFileName, number);
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') pos = 1;
    else if (!Unquote(line, pos, name)) Damaged(aFileName, number);
    if (pos >= line.size() || line[pos] != '=') Damaged(aFileName, number);
    ++pos;
    std::string value;
    if (!Unquote(line, pos, value) || pos != line.size()) Damaged(aFileName, number);
    if (TRegValue* existing = FindValue(*current, name)) existing->Value = value;
    else current->Values.push_back({name, value});
  }
  return data;
}

std::string Serialize(const TRegData& aData) {
  std::string out = FileHeader;
  for (const TRegKey& key : aData.Keys()) {
    out += "\n[" + key.Path + "]\n";
    for (const TRegValue& value : key.Values)
      out += (value.Name.empty() ? std::string("@") : Quote(value.Name)) + "=" + Quote(value.Value) + "\n";
  }
  return out;
}

// Creates every missing folder of aFolder (mode 0700).
void MakeFolders(const std::string& aFolder) {
  for (size_t pos = 1; pos <= aFolder.size(); ++pos) {
    if (pos == aFolder.size() || aFolder[pos] == '/') {
      const std::string part = aFolder.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        throw ERegistryException(Format("Cannot create the folder \"%s\": %s", {part, std::strerror(errno)}));
    }
  }
}

class TFd {
public:
  explicit TFd(int aFd) : FFd(aFd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }

private:
  int FFd;
};

// The registry file held under its lock (shared to read, exclusive to change) for one operation.
class TRegFile {
public:
  explicit TRegFile(bool aWrite) : FFileName(RegistryFileName()) {
    const size_t slash = FFileName.rfind('/');
    if (aWrite && slash != std::string::npos && slash > 0) MakeFolders(FFileName.substr(0, slash));
    const std::string lockName = FFileName + ".lock";
    int fd = ::open(lockName.c_str(), (aWrite ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (fd >= 0) {
      FLockFd = std::make_unique<TFd>(fd);
      while (::flock(fd, aWrite ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
    } else if (aWrite) {
      throw ERegistryException(Format("Cannot lock the registry file \"%s\": %s", {FFileName, std::strerror(errno)}));
    }
    std::ifstream in(FFileName, std::ios::binary);
    if (in) {
      std::ostringstream content;
      content << in.rdbuf();
      if (in.bad()) throw ERegistryException(Format("Cannot read the registry file \"%s\"", {FFileName}));
      FData = Parse(content.str(), FFileName);
    } else if (errno != ENOENT && access(FFileName.c_str(), F_OK) == 0) {
      throw ERegistryException(Format("Cannot read the registry file \"%s\"", {FFileName}));
    }
  }

  TRegData& Data() { return FData; }

  void Save() {
    const std::string content = Serialize(FData);
    std::string temp = FFileName + ".XXXXXX";
    TFd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0)
      throw ERegistryException(Format("Cannot write the registry file \"%s\": %s", {FFileName, std::strerror(errno)}));
    bool ok = ::fchmod(fd.Get(), 0600) == 0;
    for (size_t done = 0; ok && done < content.size();) {
      const ssize_t n = ::write(fd.Get(), content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = ::close(fd.Release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), FFileName.c_str()) == 0;
    if (!ok) {
      const int error = errno;
      ::unlink(temp.c_str());
      throw ERegistryException(Format("Cannot write the registry file \"%s\": %s", {FFileName, std::strerror(error)}));
    }
  }

private:
  std::string FFileName;
  std::unique_ptr<TFd> FLockFd;
  TRegData FData;
};

bool HasControlCharacter(std::string_view aText) {
  for (unsigned char c : aText)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

} // namespace

std::string RegistryFileName() {
  if (const char* name = std::getenv("KORVAN_REGISTRY"); name && *name) return name;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) config = std::string(home) + "/.config";
  else throw ERegistryException("Neither KORVAN_REGISTRY nor HOME names a place for the registry");
  return config + "/korvan/registry.txt";
}

bool IsValidKeyName(std::string_view aName) {
  return !aName.empty() && aName != "." && aName != ".." && aName.find_first_of("\\/") == std::string_view::npos &&
         !HasControlCharacter(aName);
}

TRegistry::TRegistry(TRegRootKey aRootKey) : FRootKey(aRootKey) {}

void TRegistry::SetRootKey(TRegRootKey aRootKey) {
  FRootKey = aRootKey;
  CloseKey();
}

std::string TRegistry::FullPath(std::string_view aKey) const {
  if (HasControlCharacter(aKey)) return {};
  std::string path = (aKey.empty() || aKey[0] != '\\') && !FCurrentPath.empty() ? FCurrentPath : RootNames[FRootKey];
  size_t start = 0;
  while (start <= aKey.size()) {
    size_t end = aKey.find('\\', start);
    if (end == std::string_view::npos) end = aKey.size();
    const std::string_view part = aKey.substr(start, end - start);
    if (!part.empty()) {
      if (part == "." || part == "..") return {};
      path += '\\';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

bool TRegistry::OpenKey(std::string_view aKey, bool aCanCreate) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  TRegFile file(aCanCreate);
  if (TRegKey* key = file.Data().Find(path)) {
    FCurrentPath = key->Path;
    return true;
  }
  if (!aCanCreate) return false;
  file.Data().Ensure(path);
  file.Save();
  FCurrentPath = path;
  return true;
}

void TRegistry::CloseKey() { FCurrentPath.clear(); }

bool TRegistry::KeyExists(std::string_view aKey) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  TRegFile file(false);
  return file.Data().Find(path) != nullptr;
}

bool TRegistry::DeleteKey(std::string_view aKey) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  TRegFile file(true);
  if (!file.Data().Remove(path)) return false;
  file.Save();
  return true;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  if (FCurrentPath.empty()) return {};
  TRegFile file(false);
  return file.Data().Children(FCurrentPath);
}

bool TRegistry::ValueExists(std::string_view aName) {
  if (FCurrentPath.empty()) return false;
  TRegFile file(false);
  TRegKey* key = file.Data().Find(FCurrentPath);
  return key && FindValue(*key, aName);
}

std::string TRegistry::ReadString(std::string_view aName) {
  if (FCurrentPath.empty()) return {};
  TRegFile file(false);
  TRegKey* key = file.Data().Find(FCurrentPath);
  TRegValue* value = key ? FindValue(*key, aName) : nullptr;
  return value ? value->Value : std::string();
}

void TRegistry::WriteString(std::string_view aName, std::string_view aValue) {
  if (FCurrentPath.empty()) throw ERegistryException("No registry key is open");
  if (HasControlCharacter(aName)) throw ERegistryException(Format("\"%s\" is no value name", {aName}));
  TRegFile file(true);
  TRegKey& key = file.Data().Ensure(FCurrentPath);
  if (TRegValue* value = FindValue(key, aName)) value->Value = aValue;
  else key.Values.push_back({std::string(aName), std::string(aValue)});
  file.Save();
}

bool TRegistry::DeleteValue(std::string_view aName) {
  if (FCurrentPath.empty()) return false;
  TRegFile file(true);
  TRegKey* key = file.Data().Find(FCurrentPath);
  if (!key) return false;
  for (auto it = key->Values.begin(); it != key->Values.end(); ++it) {
    if (SameText(it->Name, aName)) {
      key->Values.erase(it);
      file.Save();
      return true;
    }
  }
  return false;
}

std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> names;
  if (FCurrentPath.empty()) return names;
  TRegFile file(false);
  if (TRegKey* key = file.Data().Find(FCurrentPath))
    for (const TRegValue& value : key->Values) names.push_back(value.Name);
  return names;
}

void TRegistry::WriteKeyValue(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  const std::string saved = FCurrentPath;
  if (!OpenKey(aKey, true)) throw ERegistryException(Format("The registry key \"%s\" cannot be opened", {aKey}));
  try {
    WriteString(aName, aValue);
  } catch (...) {
    FCurrentPath = saved;
    throw;
  }
  FCurrentPath = saved;
}
