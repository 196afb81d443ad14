#pragma once
// The platform's registry: keys of named string values below three root keys, kept in one text file.
// The file is named by the environment variable KORVAN_REGISTRY, else it is "korvan/registry.txt" in the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). Every change is written at once and
// atomically (a temporary file renamed over the old one) under a lock, so concurrent writers lose nothing
// and a crash leaves either the old or the new file. Key and value names ignore case; key paths use '\'.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

// A registry file that cannot be read or written, or a key name the registry refuses.
QEL_DECLARE_EXCEPTION(ERegistryException, Exception);

struct TRegCache;
struct TRegUpdateState;

// HKEY_CLASSES_ROOT is the key "Software\Classes" of HKEY_LOCAL_MACHINE.
enum TRegRootKey : uint8_t { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The registry file this process uses.
std::string RegistryFileName();

// True for a name that can stand as one key of a path: not empty, not "." or "..", no '\' or '/', no
// control characters.
bool IsValidKeyName(std::string_view aName);

// Access to the registry with a current key, opened relative to the current one or, with a leading '\',
// to the root key. The file is read once and read again only when it changed on disk. A key path has at
// most 64 parts, the root key's own counted; a file with a deeper key cannot be read.
class TRegistry : public TObject {
public:
  explicit TRegistry(TRegRootKey aRootKey = HKEY_CURRENT_USER);
  ~TRegistry() override;

  TRegRootKey RootKey() const { return FRootKey; }
  // Closes the current key.
  void SetRootKey(TRegRootKey aRootKey);
  // The full path of the current key ("HKEY_LOCAL_MACHINE\Software\..."); empty when none is open.
  const std::string& CurrentPath() const { return FCurrentPath; }

  // Opens the key; with aCanCreate a missing key is created (and written) first. False when the key is
  // missing, or its path has an empty, "." or ".." part or a control character, or too many parts.
  bool OpenKey(std::string_view aKey, bool aCanCreate);
  void CloseKey();
  bool KeyExists(std::string_view aKey);
  // Removes the key with everything below it; False when there was none.
  bool DeleteKey(std::string_view aKey);
  // The names of the keys directly below the current key, in the order they were created.
  std::vector<std::string> GetKeyNames();

  // Values of the current key; the empty name is the key's default value. Reading a missing value gives
  // the empty text. Writing without an open key raises.
  bool ValueExists(std::string_view aName);
  std::string ReadString(std::string_view aName);
  void WriteString(std::string_view aName, std::string_view aValue);
  bool DeleteValue(std::string_view aName);
  std::vector<std::string> GetValueNames();

  // Opens (creating) aKey and writes one value; the current key is left as it was.
  void WriteKeyValue(std::string_view aKey, std::string_view aName, std::string_view aValue);

private:
  // The full path of aKey, or empty when the path is refused.
  std::string FullPath(std::string_view aKey) const;

  TRegRootKey FRootKey;
  std::string FCurrentPath;
  std::unique_ptr<TRegCache> FCache;
};

// While it lives, what the registries of this thread change is written to the file once, at Commit (or at
// its end), under one hold of the lock that it takes at the first use: a registration of several keys and
// values writes the file once. An update begun inside another adds to the outer one.
class TRegistryUpdate {
public:
  TRegistryUpdate();
  // Writes what Commit did not; a failure then leaves the file as it was.
  ~TRegistryUpdate();
  TRegistryUpdate(const TRegistryUpdate&) = delete;
  TRegistryUpdate& operator=(const TRegistryUpdate&) = delete;

  // Writes the changes and ends the update; raises when the file cannot be written.
  void Commit();

private:
  std::unique_ptr<TRegUpdateState> FState;
};
