/*
 * Keeps a small case-insensitive registry of keys and named text values in one text file, and
 * loads, caches and rewrites that file under a lock shared by every process that uses it. Each
 * TRegistry operation builds a TRegFile. The TRegFile takes the lock file's flock, reuses the
 * registry's TRegCache while the on-disk identity matches, and otherwise parses the file into a
 * TRegData. A change edits the TRegData and is saved by writing a temporary file and renaming it
 * into place, then counting a generation in the lock file. While a TRegistryUpdate is alive on the
 * thread, every operation shares one exclusive lock and one cache, and the file is written once
 * when the update commits.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SystemReasons.h"
#include "platform/rtl/TextCase.h"

namespace {

// Registration keys lie a handful of levels deep; a path of more parts is refused.
constexpr int kMaxKeyDepth = 64;

// Indexed by FRootKey, so the order must match the TRegRootKey values; FullPath starts relative
// paths from the entry chosen here.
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
  // Lookup is case-insensitive because FIndex holds upper-cased paths; the pointer stays valid
  // only until the next Add or Remove, since both can move FKeys.
  const TRegKey* Find(const std::string& aPath) const {
    auto it = FIndex.find(UpperCase(aPath));
    return it == FIndex.end() ? nullptr : &FKeys[it->second];
  }
  TRegKey* Find(const std::string& aPath) {
    return const_cast<TRegKey*>(static_cast<const TRegData*>(this)->Find(aPath));
  }
  // Creates the key and every missing key above it, the topmost first.
  TRegKey& Ensure(const std::string& aPath) {
    // For "A\\B\\C" the loop adds "A" and "A\\B" if missing, then "A\\B\\C", so every key's
    // parents precede it in FKeys and in the written file.
    if (TRegKey* key = Find(aPath)) return *key;
    for (size_t slash = aPath.find('\\'); slash != std::string::npos; slash = aPath.find('\\', slash + 1)) {
      const std::string parent = aPath.substr(0, slash);
      if (!Find(parent)) Add(parent);
    }
    return Add(aPath);
  }
  // Drops the key and every descendant (paths starting with the key plus a backslash) while
  // keeping the rest in order. It returns false when nothing matched.
  bool Remove(const std::string& aPath) {
    const std::string prefix = UpperCase(aPath) + "\\";
    const size_t before = FKeys.size();
    std::vector<TRegKey> kept;
    for (TRegKey& key : FKeys) {
      const std::string upper = UpperCase(key.Path);
      if (upper != UpperCase(aPath) && upper.compare(0, prefix.size(), prefix) != 0) kept.push_back(std::move(key));
    }
    FKeys = std::move(kept);
    // Positions shift after removal, so every index in FIndex has to be rebuilt.
    Reindex();
    return FKeys.size() != before;
  }
  // Only direct children qualify: after the prefix no further backslash may follow. Names keep the
  // case they were created with.
  std::vector<std::string> Children(const std::string& aPath) const {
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
  TRegKey& Add(const std::string& aPath) {
    FIndex.emplace(UpperCase(aPath), FKeys.size());
    FKeys.push_back({aPath, {}});
    return FKeys.back();
  }
  void Reindex() {
    FIndex.clear();
    for (size_t i = 0; i < FKeys.size(); ++i) FIndex.emplace(UpperCase(FKeys[i].Path), i);
  }

  std::vector<TRegKey> FKeys;
  // Upper-case path to position in FKeys; kept in step with FKeys by Add and Reindex.
  std::map<std::string, size_t> FIndex;
};

// The number of parts of a full key path ("HKEY_CURRENT_USER\\Software" has two).
int KeyDepth(std::string_view aPath) {
  // Used against kMaxKeyDepth both when parsing the file and in FullPath.
  return 1 + static_cast<int>(std::count(aPath.begin(), aPath.end(), '\\'));
}

// Works on const and non-const keys alike, returning a pointer of matching constness; names match
// case-insensitively, so "Foo" finds "FOO".
template <class TKey> auto FindValue(TKey& aKey, std::string_view aName) -> decltype(&aKey.Values.front()) {
  for (auto& value : aKey.Values)
    if (SameText(value.Name, aName)) return &value;
  return nullptr;
}

// Escapes backslash, quote, LF and CR, so each value stays on one line; a"b becomes "a\"b".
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

// Reports the file and the 1-based line number that failed to parse.
[[noreturn]] void Damaged(const std::string& aFileName, int aLine) {
  throw ERegistryException(Format("Файл реестра \"%s\" повреждён в строке %d", {aFileName, aLine}));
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
      // Only the four escapes Quote writes are accepted; any other escape, or a backslash at the
      // end of the line, fails the parse.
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
  // No closing quote before the end of the line.
  return false;
}

// Accepts lines of the forms [path], @="value" (the unnamed value) and "name"="value"; blank lines
// and lines starting with ';' are skipped. A repeated section merges into the existing key, and a
// repeated value name in one key keeps the last value.
TRegData Parse(const std::string& aContent, const std::string& aFileName) {
  TRegData data;
  TRegKey* current = nullptr;
  std::istringstream in(aContent);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Tolerates CRLF line ends from a file edited by hand.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // "[]" is refused: a path needs at least one character.
      if (line.size() < 3 || line.back() != ']') Damaged(aFileName, number);
      const std::string path = line.substr(1, line.size() - 2);
      if (KeyDepth(path) > kMaxKeyDepth)
        throw ERegistryException(Format("В файле реестра \"%s\" ключ глубже %d уровней в строке %d",
                                        {aFileName, kMaxKeyDepth, number}));
      current = &data.Ensure(path);
      continue;
    }
    // A value line before any section has no key to belong to.
    if (!current) Damaged(aFileName, number);
    std::string name;
    size_t pos = 0;
    if (line[0] == '@') pos = 1;
    else if (!Unquote(line, pos, name)) Damaged(aFileName, number);
    if (pos >= line.size() || line[pos] != '=') Damaged(aFileName, number);
    ++pos;
    std::string value;
    // Nothing may follow the closing quote of the value.
    if (!Unquote(line, pos, value) || pos != line.size()) Damaged(aFileName, number);
    if (TRegValue* existing = FindValue(*current, name)) existing->Value = value;
    else current->Values.push_back({name, value});
  }
  return data;
}

// Writes keys in creation order with an empty line before each section; an unnamed value is
// written as @, which Parse turns back into an empty name.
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
  // Starting at 1 skips the empty prefix of an absolute path; for "/a/b" it makes "/a", then
  // "/a/b", and ignores folders that already exist.
  for (size_t pos = 1; pos <= aFolder.size(); ++pos) {
    if (pos == aFolder.size() || aFolder[pos] == '/') {
      const std::string part = aFolder.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        throw ERegistryException(Format("Не удалось создать папку \"%s\": %s", {part, SystemReason(errno)}));
    }
  }
}

// Closes the descriptor when it goes out of scope unless Release has handed it on.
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

// What the registry file looked like on disk. Every write through a registry renames a new file into
// place and counts a generation in the lock file; a change by hand shows in the file's own identity.
struct TFileIdentity {
  uint64_t Generation = 0;
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};

  static TFileIdentity Of(uint64_t aGeneration, const struct stat& aStat) {
    return {aGeneration, true, aStat.st_dev, aStat.st_ino, aStat.st_size, aStat.st_mtim, aStat.st_ctim};
  }
  // Equality needs the same generation and the same stat data; a missing file compares by
  // generation alone, because the other fields stay zero.
  bool operator==(const TFileIdentity& anOther) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return Generation == anOther.Generation && Exists == anOther.Exists && Device == anOther.Device && Inode == anOther.Inode && Size == anOther.Size &&
           same(Modified, anOther.Modified) && same(Changed, anOther.Changed);
  }
};

// The identity of the named file; a missing file has only the generation.
TFileIdentity IdentityOf(uint64_t aGeneration, const std::string& aFileName) {
  struct stat info {};
  if (::stat(aFileName.c_str(), &info) == 0) return TFileIdentity::Of(aGeneration, info);
  TFileIdentity identity;
  identity.Generation = aGeneration;
  return identity;
}

// The generation a lock file holds: a number of 20 digits, 0 when there is none.
uint64_t ReadGeneration(int aLockFd) {
  // Anything but exactly 20 bytes reads as 0, and a byte that is not a digit counts as the digit
  // 0.
  char digits[20];
  if (::pread(aLockFd, digits, sizeof digits, 0) != static_cast<ssize_t>(sizeof digits)) return 0;
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c >= '0' && c <= '9' ? c - '0' : 0);
  return value;
}

void WriteGeneration(int aLockFd, uint64_t aGeneration) {
  char digits[21];
  // Zero-padded to a fixed width so that an overwrite at offset 0 always covers the previous count
  // completely.
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(aGeneration));
  // A lost count shows anyway in the new file's identity.
  [[maybe_unused]] const ssize_t written = ::pwrite(aLockFd, digits, 20, 0);
}

} // namespace

// The registry file as a registry last read or wrote it.
struct TRegCache {
  bool Valid = false;
  std::string FileName;
  TFileIdentity Identity;
  TRegData Data;
};

// The registry file held under its exclusive lock by the update of this thread: read once, changed in
// memory, written once when the update ends.
struct TRegUpdateState {
  // The name of the file the update locked; a TRegFile for another name does not join the update.
  std::string FileName;
  TRegCache Cache;
  // Taken by the first TRegFile made during the update and held until Commit destroys the state.
  std::unique_ptr<TFd> LockFd;
  uint64_t Generation = 0;
  // Set by Save under the update; Commit writes the file only when it is set.
  bool Changed = false;
};

namespace {

// Points to the state of the outermost TRegistryUpdate alive on this thread, or null.
thread_local TRegUpdateState* GUpdate = nullptr;

// Creates the folders of the registry file and takes its lock: exclusive to change, shared to read. The
// lock file is missing only for a reader of a registry never written; then the file is read unlocked.
std::unique_ptr<TFd> LockRegistryFile(const std::string& aFileName, bool aWrite, uint64_t& aGeneration) {
  const size_t slash = aFileName.rfind('/');
  // Folders are made only for writers, and slash > 0 leaves a file directly under "/" alone.
  if (aWrite && slash != std::string::npos && slash > 0) MakeFolders(aFileName.substr(0, slash));
  const std::string lockName = aFileName + ".lock";
  // Without O_NONBLOCK a named pipe in the lock's place would block the open until a writer comes.
  int fd = ::open(lockName.c_str(), (aWrite ? O_RDWR | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC, 0600);
  // A reader gets nullptr and reads unlocked, with aGeneration left as the caller set it.
  if (fd < 0) {
    if (aWrite)
      throw ERegistryException(
          Format("Не удалось заблокировать файл реестра \"%s\": %s", {aFileName, SystemReason(errno)}));
    return nullptr;
  }
  auto lock = std::make_unique<TFd>(fd);
  struct stat info {};
  // Refuses a lock path that is a directory, pipe or other non-regular file before any flock is
  // attempted.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw ERegistryException(Format("Не удалось заблокировать файл реестра \"%s\": \"%s\" не является обычным файлом",
                                    {aFileName, lockName}));
  // A signal can interrupt the blocking flock; the call is retried only for EINTR.
  while (::flock(fd, aWrite ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
  // Read under the lock, so it matches the registry file a writer last renamed into place.
  aGeneration = ReadGeneration(fd);
  return lock;
}

// Writes aData as the registry file: a temporary file renamed over the old one, then the generation
// counted in the lock file. The lock is held exclusively.
void WriteRegistryFile(const std::string& aFileName, const TRegData& aData, int aLockFd, uint64_t& aGeneration) {
  const std::string content = Serialize(aData);
  // The temporary file sits in the same folder, so the rename later stays within one file system.
  std::string temp = aFileName + ".XXXXXX";
  TFd fd(::mkstemp(temp.data()));
  if (fd.Get() < 0)
    throw ERegistryException(
        Format("Не удалось записать файл реестра \"%s\": %s", {aFileName, SystemReason(errno)}));
  // Access is limited to the owner whatever mode mkstemp gave the file.
  bool ok = ::fchmod(fd.Get(), 0600) == 0;
  // write may store less than asked; the loop goes on from where it stopped, and a result of 0
  // counts as failure.
  for (size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd.Get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The content has to reach the disk before the rename makes it the registry file.
  ok = ok && ::fsync(fd.Get()) == 0;
  // A close error fails the write too, but the descriptor is closed in every case.
  ok = ::close(fd.Release()) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), aFileName.c_str()) == 0;
  if (!ok) {
    // errno is kept before unlink can overwrite it.
    const int error = errno;
    ::unlink(temp.c_str());
    throw ERegistryException(
        Format("Не удалось записать файл реестра \"%s\": %s", {aFileName, SystemReason(error)}));
  }
  // The incremented generation lets other processes tell that their cache no longer matches.
  WriteGeneration(aLockFd, ++aGeneration);
}

// The registry file held under its lock (shared to read, exclusive to change) for one operation. The
// content comes from the cache while the file on disk is the one the cache was made from.
class TRegFile {
public:
  TRegFile(TRegCache& aCache, bool aWrite) : FFileName(RegistryFileName()), FCache(&aCache) {
    // Joins the update when it has not locked a file yet or locked this same file; an update
    // already holding another file leaves this operation to lock on its own.
    if (GUpdate && (!GUpdate->LockFd || GUpdate->FileName == FFileName)) {
      // The update holds the file from its first use to its end: nobody else writes it meanwhile.
      FUpdate = GUpdate;
      FCache = &FUpdate->Cache;
      if (!FUpdate->LockFd) {
        FUpdate->LockFd = LockRegistryFile(FFileName, true, FUpdate->Generation);
        FUpdate->FileName = FFileName;
      }
      // Under the update's exclusive lock nobody else changed the file since it was read, so a
      // valid cache needs no identity check.
      if (FCache->Valid) return;
      FGeneration = FUpdate->Generation;
    } else {
      FLockFd = LockRegistryFile(FFileName, aWrite, FGeneration);
    }
    // The cache is reused only for the same file name with an unchanged generation, inode, size
    // and times.
    if (FCache->Valid && FCache->FileName == FFileName && FCache->Identity == IdentityOf(FGeneration, FFileName)) return;
    // Marked invalid first so that a failing Read leaves no half-updated cache that looks valid.
    FCache->Valid = false;
    TFileIdentity identity;
    TRegData data = Read(identity);
    FCache->FileName = FFileName;
    FCache->Identity = identity;
    FCache->Data = std::move(data);
    FCache->Valid = true;
  }

  const TRegData& Data() const { return FCache->Data; }
  // The content to change; the cache counts again once Save has written it.
  TRegData& Change() {
    // Outside an update the in-memory data differs from the file until Save, so a failed or
    // skipped Save makes the next operation reread the file.
    if (!FUpdate) FCache->Valid = false;
    return FCache->Data;
  }

  // Under an update the change waits for the update's end.
  void Save() {
    if (FUpdate) {
      FUpdate->Changed = true;
      return;
    }
    // Only write paths call Save, and they construct TRegFile with aWrite, so FLockFd holds an
    // exclusive lock here.
    WriteRegistryFile(FFileName, FCache->Data, FLockFd->Get(), FGeneration);
    FCache->Identity = IdentityOf(FGeneration, FFileName);
    FCache->Valid = true;
  }

private:
  TRegData Read(TFileIdentity& anIdentity) {
    anIdentity = TFileIdentity();
    anIdentity.Generation = FGeneration;
    struct stat found {};
    // A missing file is an empty registry; any other stat failure goes on to the open, which
    // reports it.
    if (::stat(FFileName.c_str(), &found) != 0 && errno == ENOENT) return TRegData();
    int handle = -1;
    try {
      handle = OpenRegularFile(FFileName, O_RDONLY);
    } catch (const Exception& e) {
      throw ERegistryException(Format("Не удалось прочитать файл реестра \"%s\": %s", {FFileName, e.Message()}));
    }
    TFd fd(handle);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
      throw ERegistryException(Format("Не удалось прочитать файл реестра \"%s\"", {FFileName}));
    // Taken from the open descriptor, so the identity describes exactly the file whose bytes are
    // read.
    anIdentity = TFileIdentity::Of(FGeneration, info);
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ERegistryException(Format("Не удалось прочитать файл реестра \"%s\"", {FFileName}));
      if (n == 0) break;
      content.append(buffer, static_cast<size_t>(n));
    }
    return Parse(content, FFileName);
  }

  std::string FFileName;
  TRegCache* FCache;
  TRegUpdateState* FUpdate = nullptr;
  std::unique_ptr<TFd> FLockFd;
  uint64_t FGeneration = 0;
};

// Any byte below 0x20 or 0x7F counts; these would break the one-line file format.
bool HasControlCharacter(std::string_view aText) {
  for (unsigned char c : aText)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

} // namespace

std::string RegistryFileName() {
  // The variable checked first gives the full file name as is; otherwise the file lies in a
  // subfolder of the XDG or HOME config folder.
  if (const char* name = std::getenv("KORVAN_REGISTRY"); name && *name) return name;
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) config = std::string(home) + "/.config";
  else throw ERegistryException("Ни KORVAN_REGISTRY, ни HOME не указывают место для реестра");
  return config + "/korvan/registry.txt";
}

// Checks a single key name part: non-empty, not "." or "..", with no backslash, slash or control
// character.
bool IsValidKeyName(std::string_view aName) {
  return !aName.empty() && aName != "." && aName != ".." && aName.find_first_of("\\/") == std::string_view::npos &&
         !HasControlCharacter(aName);
}

TRegistry::TRegistry(TRegRootKey aRootKey) : FRootKey(aRootKey), FCache(std::make_unique<TRegCache>()) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRegRootKey aRootKey) {
  FRootKey = aRootKey;
  CloseKey();
}

std::string TRegistry::FullPath(std::string_view aKey) const {
  if (HasControlCharacter(aKey)) return {};
  // A leading backslash or no open key starts from the root's path; otherwise the path is relative
  // to the open key.
  std::string path = (aKey.empty() || aKey[0] != '\\') && !FCurrentPath.empty() ? FCurrentPath : RootNames[FRootKey];
  size_t start = 0;
  while (start <= aKey.size()) {
    size_t end = aKey.find('\\', start);
    if (end == std::string_view::npos) end = aKey.size();
    const std::string_view part = aKey.substr(start, end - start);
    // Empty parts are skipped, so "a\\\\b" and a trailing backslash give the same path as "a\\b".
    if (!part.empty()) {
      // Dot parts make the whole path invalid; an empty result means refused to every caller.
      if (part == "." || part == "..") return {};
      path += '\\';
      path += part;
    }
    start = end + 1;
  }
  return KeyDepth(path) > kMaxKeyDepth ? std::string() : path;
}

bool TRegistry::OpenKey(std::string_view aKey, bool aCanCreate) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  // Creation needs the exclusive lock, so the lookup and the creation happen under the same lock.
  TRegFile file(*FCache, aCanCreate);
  if (const TRegKey* key = file.Data().Find(path)) {
    // Keeps the stored spelling of the key, not the spelling asked for.
    FCurrentPath = key->Path;
    return true;
  }
  if (!aCanCreate) return false;
  file.Change().Ensure(path);
  file.Save();
  FCurrentPath = path;
  return true;
}

void TRegistry::CloseKey() { FCurrentPath.clear(); }

bool TRegistry::KeyExists(std::string_view aKey) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  TRegFile file(*FCache, false);
  return file.Data().Find(path) != nullptr;
}

bool TRegistry::DeleteKey(std::string_view aKey) {
  const std::string path = FullPath(aKey);
  if (path.empty()) return false;
  TRegFile file(*FCache, true);
  // Checking through Data first avoids Change, and thus a cache reread, when there is nothing to
  // delete.
  if (!file.Data().Find(path) || !file.Change().Remove(path)) return false;
  file.Save();
  return true;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  // Without an open key the result is empty; there is no root listing.
  if (FCurrentPath.empty()) return {};
  TRegFile file(*FCache, false);
  return file.Data().Children(FCurrentPath);
}

bool TRegistry::ValueExists(std::string_view aName) {
  if (FCurrentPath.empty()) return false;
  TRegFile file(*FCache, false);
  const TRegKey* key = file.Data().Find(FCurrentPath);
  return key && FindValue(*key, aName);
}

std::string TRegistry::ReadString(std::string_view aName) {
  if (FCurrentPath.empty()) return {};
  TRegFile file(*FCache, false);
  const TRegKey* key = file.Data().Find(FCurrentPath);
  const TRegValue* value = key ? FindValue(*key, aName) : nullptr;
  return value ? value->Value : std::string();
}

void TRegistry::WriteString(std::string_view aName, std::string_view aValue) {
  if (FCurrentPath.empty()) throw ERegistryException("Нет открытого ключа реестра");
  if (HasControlCharacter(aName)) throw ERegistryException(Format("\"%s\" не является именем значения", {aName}));
  TRegFile file(*FCache, true);
  // Ensure recreates the open key if it was deleted meanwhile.
  TRegKey& key = file.Change().Ensure(FCurrentPath);
  if (TRegValue* value = FindValue(key, aName)) value->Value = aValue;
  else key.Values.push_back({std::string(aName), std::string(aValue)});
  file.Save();
}

bool TRegistry::DeleteValue(std::string_view aName) {
  if (FCurrentPath.empty()) return false;
  TRegFile file(*FCache, true);
  const TRegKey* found = file.Data().Find(FCurrentPath);
  // As in DeleteKey, a missing value returns false without invalidating the cache.
  if (!found || !FindValue(*found, aName)) return false;
  TRegKey* key = file.Change().Find(FCurrentPath);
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
  TRegFile file(*FCache, false);
  if (const TRegKey* key = file.Data().Find(FCurrentPath))
    for (const TRegValue& value : key->Values) names.push_back(value.Name);
  return names;
}

void TRegistry::WriteKeyValue(std::string_view aKey, std::string_view aName, std::string_view aValue) {
  // The open key is restored afterwards, also when the write throws, so the caller's open key does
  // not change.
  const std::string saved = FCurrentPath;
  if (!OpenKey(aKey, true)) throw ERegistryException(Format("Ключ реестра \"%s\" не удалось открыть", {aKey}));
  try {
    WriteString(aName, aValue);
  } catch (...) {
    FCurrentPath = saved;
    throw;
  }
  FCurrentPath = saved;
}

// Only the outermost update on a thread owns a state; nested updates have none and do nothing.
TRegistryUpdate::TRegistryUpdate() : FState(GUpdate ? nullptr : std::make_unique<TRegUpdateState>()) {
  if (FState) GUpdate = FState.get();
}

TRegistryUpdate::~TRegistryUpdate() {
  try {
    Commit();
  } catch (...) {
    // A failure that Commit did not report leaves the file as it was.
  }
}

void TRegistryUpdate::Commit() {
  if (!FState) return;
  // Taking the state makes a second Commit, such as the one from the destructor, do nothing.
  const std::unique_ptr<TRegUpdateState> state = std::move(FState);
  // Cleared before the write, so even a failed write ends the update for this thread; the lock
  // goes when state is destroyed.
  GUpdate = nullptr;
  if (state->Changed) WriteRegistryFile(state->FileName, state->Cache.Data, state->LockFd->Get(), state->Generation);
}
