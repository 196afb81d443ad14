#pragma once
// The C library's number locale set, for the guard's life, to a Russian one whose decimal separator is a
// comma, as a Qt program sets it from a Russian user's environment: code that formats numbers through
// the C library (printf and its kin) then writes ','. The locale is compiled once per process into a
// private folder by localedef (the system's locale sources), so the test needs no locale installed.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class TCommaNumericLocale {
public:
  TCommaNumericLocale() {
    const char* path = std::getenv("LOCPATH");
    if (path) FSavedPath = path;
    FSavedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    ::setenv("LOCPATH", Folder().c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
      Restore();
      throw std::runtime_error("the locale ru_RU.UTF-8 made by localedef cannot be set");
    }
  }
  ~TCommaNumericLocale() { Restore(); }
  TCommaNumericLocale(const TCommaNumericLocale&) = delete;
  TCommaNumericLocale& operator=(const TCommaNumericLocale&) = delete;

private:
  // The folder of the compiled locale, removed when the process ends.
  struct TFolder {
    std::string Path;
    TFolder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "comma-locale-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the locale");
      Path = pattern;
      const std::string command = "localedef -c -i ru_RU -f UTF-8 '" + Path + "/ru_RU.UTF-8' >/dev/null 2>&1";
      // localedef answers 1 for warnings of the sources; the locale is written all the same.
      if (std::system(command.c_str()) == -1 || !std::filesystem::exists(Path + "/ru_RU.UTF-8/LC_NUMERIC")) {
        std::filesystem::remove_all(Path);
        throw std::runtime_error("localedef could not make ru_RU.UTF-8 (is the package \"locales\" installed?)");
      }
    }
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  };
  static const std::string& Folder() {
    static const TFolder folder;
    return folder.Path;
  }

  void Restore() {
    std::setlocale(LC_NUMERIC, FSavedNumeric.c_str());
    if (FSavedPath)
      ::setenv("LOCPATH", FSavedPath->c_str(), 1);
    else
      ::unsetenv("LOCPATH");
  }

  std::optional<std::string> FSavedPath;
  std::string FSavedNumeric;
};
