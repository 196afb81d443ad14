/*
 * Builds and resolves '/'-delimited paths on a POSIX system, reading '\' as a delimiter too and
 * treating a leading ASCII letter plus colon as a drive root. Relative resolution splits the base
 * into a root and folder parts (TSplitPath), walks the relative folder parts over it with Down and
 * Up, then rebuilds the string. ExpandFilePath chains ExpandEnvStrings, whose %NAME% lookups go
 * through EnvironmentValue, with ExpandRelativePath. File listing filters directory entries by
 * MatchesMask and stat, then recurses into sub-folders in a second pass. Executable and module
 * names come from /proc/self/exe, dladdr and realpath.
 */
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

extern char** environ;

namespace {

constexpr char kDelim = '/';

// Both separators count so JoinPath can decide on a delimiter before it normalizes the result.
bool IsDelim(char c) {
  return c == '/' || c == '\\';
}

std::string Normalized(std::string_view aPath) {
  std::string result(aPath);
  std::replace(result.begin(), result.end(), '\\', kDelim);
  return result;
}

// "X:" of a path that starts with a drive letter and a colon, else empty.
std::string ExtractFileDrive(std::string_view aPath) {
  // Only ASCII letters qualify: "c:foo" gives "c:", while "1:x" or "ab:c" give empty.
  if (aPath.size() >= 2 && aPath[1] == ':' &&
      ((aPath[0] >= 'A' && aPath[0] <= 'Z') || (aPath[0] >= 'a' && aPath[0] <= 'z')))
    return std::string(aPath.substr(0, 2));
  return {};
}

// A path as its root ("", "/" or a drive "X:") and its folder parts.
struct TSplitPath {
  std::string Root;
  std::vector<std::string> Parts;
  // The path ended with a delimiter after its last part: going up first drops only that delimiter.
  bool TrailingDelim = false;

  void Down(std::string aPart) {
    Parts.push_back(std::move(aPart));
    TrailingDelim = false;
  }

  // With parts {a,b}, Up leaves {a}. With no parts and no root it records "..", so "../x" stays
  // relative. With {..} it adds another "..". At a root with nothing left it does nothing.
  void Up() {
    if (TrailingDelim)
      TrailingDelim = false;
    else if (!Parts.empty() && Parts.back() != "..")
      Parts.pop_back();
    else if (Root.empty())
      Parts.emplace_back("..");
    // at a root ".." stays there
  }

  // Root "/" already ends with the delimiter, so none is added after it. A drive root gets one:
  // Root "C:" with {a,b} gives "C:/a/b", and Root "" with {a} gives "a".
  std::string ToString() const {
    std::string result = Root;
    for (size_t i = 0; i < Parts.size(); ++i) {
      if (!result.empty() && result.back() != kDelim) result.push_back(kDelim);
      result += Parts[i];
    }
    return result;
  }
};

// Splits a normalized path into its root and its non-empty parts.
TSplitPath SplitPath(std::string_view aPath) {
  TSplitPath result;
  // A drive is a root only when a delimiter or the end follows it, so "C:/x" has root "C:", while
  // "C:x" stays the single part "C:x".
  if (!aPath.empty() && aPath[0] == kDelim) {
    result.Root = "/";
  } else if (std::string drive = ExtractFileDrive(aPath);
             !drive.empty() && (aPath.size() == 2 || aPath[2] == kDelim)) {
    result.Root = drive;
    aPath.remove_prefix(2);
  }
  size_t start = 0;
  // The loop runs until start passes the size so the last part is taken. Empty parts from the
  // leading '/' or from doubled delimiters are skipped: "/a//b/" gives Root "/", parts {a,b} and
  // TrailingDelim true.
  while (start <= aPath.size()) {
    size_t end = aPath.find(kDelim, start);
    if (end == std::string_view::npos) end = aPath.size();
    if (end > start) result.Parts.emplace_back(aPath.substr(start, end - start));
    start = end + 1;
  }
  // Parts being non-empty implies aPath is non-empty, so back() has a character to read.
  result.TrailingDelim = !result.Parts.empty() && aPath.back() == kDelim;
  return result;
}

std::string HomeFolder() {
  // An empty HOME counts as unset. The fallback reads the password entry of the real user id into
  // a 4096-byte buffer; any failure gives an empty string.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// The value of one %NAME% reference; false when there is none.
bool EnvironmentValue(std::string_view aName, std::string& aValue) {
  // "AppData" is matched ignoring ASCII case and never reads a variable of that name. A relative
  // XDG_CONFIG_HOME is ignored, as the XDG base-directory rules require.
  if (SameTextAscii(aName, "AppData")) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
      aValue = config;
      return true;
    }
    std::string home = HomeFolder();
    if (home.empty()) return false;
    aValue = home + "/.config";
    return true;
  }
  const std::string name(aName);
  if (const char* value = std::getenv(name.c_str())) {
    aValue = value;
    return true;
  }
  // Reached only when the exact name is not set: the first environ entry whose name matches
  // ignoring ASCII case wins, and entries without '=' are skipped.
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view e(*entry);
    const size_t eq = e.find('=');
    if (eq != std::string_view::npos && SameTextAscii(e.substr(0, eq), aName)) {
      aValue = std::string(e.substr(eq + 1));
      return true;
    }
  }
  return false;
}

bool IsFolder(const std::string& aPath, bool aFollowLinks) {
  struct stat st;
  // With aFollowLinks false, lstat reports a link to a folder as not a folder.
  const int rc = aFollowLinks ? ::stat(aPath.c_str(), &st) : ::lstat(aPath.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode);
}

// Only A to Z are folded; bytes at or above 0x80 compare as they are.
char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// File-name mask with '*' (any run) and '?' (one byte), ASCII case ignored; every other character,
// '[' and '\\' included, stands for itself. "*.*" matches every name, also one without a dot.
bool MatchesMask(std::string_view aName, std::string_view aMask) {
  if (aMask == "*.*") return true;
  size_t n = 0, m = 0;
  // Backtracking match: starMask remembers the last '*' and starName the name position it began
  // at. On a mismatch the star absorbs one more name byte and matching resumes after it. For
  // "ab.txt" against "*.txt", '.' fails at 'a' and at 'b', then matches at index 2 and ".txt"
  // completes.
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < aName.size()) {
    if (m < aMask.size() && aMask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < aMask.size() && (aMask[m] == '?' || FoldAscii(aMask[m]) == FoldAscii(aName[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Trailing stars match nothing, so "a*" matches "a".
  while (m < aMask.size() && aMask[m] == '*')
    ++m;
  return m == aMask.size();
}

struct TDirCloser {
  void operator()(DIR* aDir) const { ::closedir(aDir); }
};

// Calls aVisit (name) for every entry of aFolder except "." and "..".
template <class TVisit> void ForEachEntry(const std::string& aFolder, TVisit&& aVisit) {
  // An empty folder means the current one. The DIR is closed when dir leaves scope, even if aVisit
  // throws. readdir gives entries in no set order.
  std::unique_ptr<DIR, TDirCloser> dir(::opendir(aFolder.empty() ? "." : aFolder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    aVisit(std::string(entry->d_name));
  }
}

void ListFolder(std::vector<std::string>& aList, const std::string& aFolder, const std::string& aMask,
                bool aRecursive) {
  // The folder gets a trailing '/' so full names are folder + name. An empty folder stays empty,
  // and names then come out relative to the current folder.
  std::string folder = Normalized(aFolder);
  if (!folder.empty() && folder.back() != kDelim) folder.push_back(kDelim);
  ForEachEntry(folder, [&](const std::string& aName) {
    if (!MatchesMask(aName, aMask)) return;
    std::string full = folder + aName;
    // stat follows links, so a link to a folder is not listed, while a link to a file is. A link
    // whose target is missing fails stat and is listed.
    if (!IsFolder(full, true)) aList.push_back(std::move(full));
  });
  if (!aRecursive) return;
  // Second pass over the same folder. lstat keeps linked folders from being walked, and sub-folder
  // names are not matched against the mask.
  ForEachEntry(folder, [&](const std::string& aName) {
    std::string full = folder + aName;
    if (IsFolder(full, false)) ListFolder(aList, full, aMask, true);
  });
}

} // namespace

// Empty parts are skipped. Where one part ends and the next starts with a delimiter, one of them
// is dropped, so {"a/","/b"} and {"a","b"} both give "a/b". Only one is dropped: {"a//","b"} stays
// "a//b".
std::string JoinPath(std::initializer_list<std::string_view> aParts) {
  std::string result;
  for (std::string_view part : aParts) {
    if (part.empty()) continue;
    if (!result.empty()) {
      const bool ends = IsDelim(result.back());
      const bool begins = IsDelim(part.front());
      if (!ends && !begins)
        result.push_back(kDelim);
      else if (ends && begins)
        result.pop_back();
    }
    result += part;
  }
  std::replace(result.begin(), result.end(), '\\', kDelim);
  return result;
}

std::string JoinPath(const std::vector<std::string>& aParts) {
  std::string result;
  // Folds the parts in pairs; the empty starting result makes the first part a plain copy.
  for (const std::string& part : aParts)
    result = JoinPath({result, part});
  return result;
}

std::string GetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  // dir is never empty here, since an empty TMPDIR falls back to "/tmp".
  if (dir.back() != kDelim) dir.push_back(kDelim);
  return dir;
}

std::string GetExeName() {
  char buffer[PATH_MAX];
  // readlink does not terminate the buffer, so only the n returned bytes are used. On failure the
  // name the process was started by is returned, which may be relative.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return program_invocation_name ? program_invocation_name : "";
}

std::string GetThisModuleFileName() {
  Dl_info info{};
  // dladdr on a function of this file finds the binary that holds this code.
  if (::dladdr(reinterpret_cast<void*>(&GetThisModuleFileName), &info) == 0 || !info.dli_fname)
    throw EOSError("Cannot find the file of this module", ENOENT);
  // for the executable itself the loader gives the name it was started by
  if (info.dli_fname[0] == '\0' ||
      (program_invocation_name && std::strcmp(info.dli_fname, program_invocation_name) == 0))
    return GetExeName();
  // For a shared module the loader's name is resolved by realpath; an empty result raises from the
  // errno realpath left.
  std::string full = GetLongFileName(info.dli_fname);
  if (full.empty()) RaiseLastOSError(errno);
  return full;
}

std::string GetLongFileName(std::string_view aFileName) {
  if (aFileName.empty()) return std::string();
  // realpath with a null buffer allocates with malloc, so std::free is the deleter. A name that
  // does not resolve gives an empty string.
  std::unique_ptr<char, decltype(&std::free)> full(::realpath(Normalized(aFileName).c_str(), nullptr),
                                                   &std::free);
  return full ? std::string(full.get()) : std::string();
}

std::string GetAppFolder() {
  std::string name = GetThisModuleFileName();
  // The slash is kept: "/usr/bin/app" gives "/usr/bin/".
  const size_t slash = name.rfind(kDelim);
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

void ListFiles(std::vector<std::string>& aList, const std::string& aFolder, const std::string& aMask,
               bool aRecursive) {
  aList.reserve(aList.size() + 500);
  ListFolder(aList, aFolder, aMask, aRecursive);
}

std::string ExpandEnvStrings(std::string_view aPath) {
  std::string result;
  size_t i = 0;
  while (i < aPath.size()) {
    // Example: "%HOME%/x" with HOME=/h gives "/h/x". For "a%b%c" with no b, "a%b" is copied and
    // the scan restarts at the second '%'. That '%' has no partner, so the rest "%c" is copied
    // unchanged.
    const size_t open = aPath.find('%', i);
    if (open == std::string_view::npos) break;
    result.append(aPath, i, open - i);
    const size_t close = aPath.find('%', open + 1);
    if (close == std::string_view::npos) {
      i = open;
      break;
    }
    std::string value;
    const std::string_view name = aPath.substr(open + 1, close - open - 1);
    if (!name.empty() && EnvironmentValue(name, value)) {
      result += value;
      i = close + 1;
    } else {
      // not a reference: keep the text and let the closing '%' open the next one
      result.append(aPath, open, close - open);
      i = close;
    }
  }
  result.append(aPath.substr(std::min(i, aPath.size())));
  // The check is on the expanded text; the unexpanded input is returned as it was given.
  if (result.size() >= PATH_MAX) return std::string(aPath);
  return result;
}

std::string ResolveRelativePath(std::string_view aBase, std::string_view aRelPath) {
  // Only the folder part is walked; the name after the last delimiter is appended unchanged. For
  // base "/a/b" and "../c/d.txt", the parts {..,c} turn {a,b} into {a,c}, giving "/a/c/d.txt".
  const std::string rel = Normalized(aRelPath);
  const size_t slash = rel.rfind(kDelim);
  const std::string fileName = slash == std::string::npos ? rel : rel.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);

  TSplitPath base = SplitPath(Normalized(aBase));
  const TSplitPath walk = SplitPath(folder);
  // the root of the relative path counts only where there is no base to hold it
  if (base.Root.empty() && base.Parts.empty())
    base.Root = walk.Root;
  else if (walk.Root.size() == 2)
    base.Down(walk.Root);
  for (const std::string& part : walk.Parts) {
    if (part == ".") continue;
    if (part == "..")
      base.Up();
    else
      base.Down(part);
  }
  std::string result = base.ToString();
  // Nothing left, for example base "a" with "../f": Up removes "a" and the result is just "f".
  if (result.empty()) return fileName;
  if (result.back() != kDelim) result.push_back(kDelim);
  return result + fileName;
}

std::string ExpandRelativePath(std::string_view aBase, std::string_view aPath) {
  if (aPath.empty()) return {};
  // A leading delimiter keeps only the base's drive: base "C:/a" with "/b/f" gives "C:/b/f", and
  // base "/a" with "/b" gives "/b".
  if (IsDelim(aPath[0])) return ResolveRelativePath("", ExtractFileDrive(aBase) + std::string(aPath));
  return ResolveRelativePath(aBase, aPath);
}

std::string ExpandFilePath(std::string_view aBase, std::string_view aPath) {
  std::string path = ExpandEnvStrings(aPath);
  // A path that starts with a drive is returned as expanded, without normalizing its delimiters.
  if (!ExtractFileDrive(path).empty()) return path;
  return ExpandRelativePath(aBase, path);
}
