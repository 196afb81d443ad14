#pragma once
// Path helpers: joining and resolving paths, the temporary, executable and module folders, file lists
// and environment-string expansion. Paths use '/'; '\' in input is read as a delimiter as well, and
// the paths these helpers build come out with '/'.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Joins the non-empty parts with exactly one delimiter between neighbours.
std::string JoinPath(std::initializer_list<std::string_view> aParts);
std::string JoinPath(const std::vector<std::string>& aParts);

// The temporary folder ($TMPDIR, else /tmp) with a trailing delimiter.
std::string GetTempDir();
// The running executable's full file name.
std::string GetExeName();
// The full file name of the binary that holds this code (the shared module inside a host process,
// else the executable), in its long form. Raises EOSError when the system cannot tell.
std::string GetThisModuleFileName();
// The long form of a file name: the absolute path the system resolves it to (links followed, "." and
// ".." gone); empty when the system cannot resolve it (no such file among them).
std::string GetLongFileName(std::string_view aFileName);
// The folder of GetThisModuleFileName with a trailing delimiter.
std::string GetAppFolder();

// Adds the full name (folder + delimiter + name) of every entry of aFolder that matches aMask and is
// not a folder, in the order the system gives them; with aRecursive, then every sub-folder the same
// way. The mask has the wildcards '*' and '?' (no other special characters) and ignores ASCII case;
// "*.*" matches every name.
// Symbolic links to folders are neither listed nor walked; a folder that cannot be read adds nothing.
void ListFiles(std::vector<std::string>& aList, const std::string& aFolder, const std::string& aMask,
               bool aRecursive);

// aPath with every %NAME% replaced by the environment variable (exact name first, then ignoring ASCII
// case); %AppData% is the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). Unknown
// names stay as written; a result longer than the system's path limit leaves aPath unchanged.
std::string ExpandEnvStrings(std::string_view aPath);

// The file name of aRelPath put below aBase after walking the folder parts of aRelPath: "" and "."
// are skipped, ".." cuts the base at its last delimiter (a base ending with a delimiter loses only that
// delimiter, so "/a/b/" with "../c.txt" gives "/a/b/c.txt"; never above a root, and kept when
// the base has no folder left), other parts go down.
std::string ResolveRelativePath(std::string_view aBase, std::string_view aRelPath);
// Empty for an empty path; a path starting with a delimiter is taken from the base's drive (or the
// root); any other path is resolved against aBase.
std::string ExpandRelativePath(std::string_view aBase, std::string_view aPath);
// ExpandEnvStrings, then ExpandRelativePath against aBase unless the result starts with a drive.
std::string ExpandFilePath(std::string_view aBase, std::string_view aPath);
