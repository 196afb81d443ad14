#pragma once
// The user's locale of a test: the locale variables set for the guard's life and restored after it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Names aLocale through LC_ALL (with LC_NUMERIC, LC_TIME and LANG cleared), so that what the user's
// locale decides does not depend on the environment the tests run in.
class TScopedLocale {
public:
  explicit TScopedLocale(const char* aLocale) {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
      const char* value = std::getenv(variable);
      FSaved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(variable);
    }
    ::setenv("LC_ALL", aLocale, 1);
  }
  ~TScopedLocale() {
    for (const auto& [variable, value] : FSaved) {
      if (value)
        ::setenv(variable.c_str(), value->c_str(), 1);
      else
        ::unsetenv(variable.c_str());
    }
  }
  TScopedLocale(const TScopedLocale&) = delete;
  TScopedLocale& operator=(const TScopedLocale&) = delete;

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};
