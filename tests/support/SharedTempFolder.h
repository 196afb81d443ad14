#pragma once
// For tests that give up root: a folder of their own that every user can reach wherever the checkout
// lies (a build tree under a folder of mode 0700 is closed to anyone but its owner), and the step that
// gives up root.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh folder under the system's temporary folder, open to all users (mode 0777), removed with all
// it holds on destruction. Path() is empty when it could not be made.
class TSharedTempFolder {
public:
  TSharedTempFolder() {
    std::error_code error;
    std::string name = (std::filesystem::temp_directory_path(error) / "korvan-test-XXXXXX").string();
    if (!error && ::mkdtemp(name.data()) && ::chmod(name.c_str(), 0777) == 0) FPath = name;
  }
  ~TSharedTempFolder() {
    if (FPath.empty()) return;
    std::error_code error;
    // What a test left closed is opened again, so that its contents can go.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_directory(error)) ::chmod(it->path().c_str(), 0777);
    ::chmod(FPath.c_str(), 0777);
    std::filesystem::remove_all(FPath, error);
  }
  TSharedTempFolder(const TSharedTempFolder&) = delete;
  TSharedTempFolder& operator=(const TSharedTempFolder&) = delete;

  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

// Run as root, the process becomes a user without rights of its own ("nobody"), for good: root reads and
// writes any file. True when the process runs without root afterwards.
inline bool GiveUpRoot() {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) return true;
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}
