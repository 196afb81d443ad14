/*
 * Checks how the user locale is named from the environment and how numbers are formatted under it.
 * The id is taken from LC_ALL, then the category's own variable, then LANG, with the encoding and
 * modifier cut off, and "C" and "POSIX" give an empty id. The decimal separator and LocaleFormat
 * follow the current locale, and a separator outside ',' and '.' is replaced by '.'.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text/UserLocale.h"
#include "tests/support/ScopedLocale.h"

namespace {

// The locale is named as the user interface takes it: LC_ALL, then the category's variable, then LANG.
TEST(UserLocale, NamedByTheFirstVariableSet) {
  // Each null field unsets its variable. For example, in the second case LC_ALL is unset, so the
  // numeric id comes from "de_DE@euro" as "de_DE", and the time id falls through to LANG,
  // "en_GB.UTF-8", giving "en_GB".
  struct TCase {
    const char* All;
    const char* Numeric;
    const char* Time;
    const char* Lang;
    const char* NumericId;
    const char* TimeId;
  } cases[] = {
      {"ru_RU.UTF-8", "de_DE", "fr_FR", "en_US", "ru_RU", "ru_RU"},
      {nullptr, "de_DE@euro", nullptr, "en_GB.UTF-8", "de_DE", "en_GB"},
      {nullptr, nullptr, "fi_FI", "uk_UA.KOI8-U", "uk_UA", "fi_FI"},
      {"C.UTF-8", "ru_RU", nullptr, nullptr, "", ""},
      {nullptr, "POSIX", nullptr, "C", "", ""},
      {nullptr, nullptr, nullptr, nullptr, "", ""},
  };
  // The guard's "C" stays the same for every case while the expected ids change, so the ids must
  // come from the variables set in the loop.
  TScopedLocale guard("C");
  for (const TCase& c : cases) {
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", c.All}, {"LC_NUMERIC", c.Numeric}, {"LC_TIME", c.Time}, {"LANG", c.Lang}};
    // All four variables are set or unset on every pass, so no value carries over from the
    // previous case.
    for (const auto& [name, value] : variables) {
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    EXPECT_EQ(UserLocaleId(ulcNumeric), c.NumericId);
    EXPECT_EQ(UserLocaleId(ulcTime), c.TimeId);
  }
}

TEST(UserLocale, DecimalSeparatorAndFormat) {
  struct TCase {
    const char* Locale;
    char Separator;
  } cases[] = {
      {"ru_RU.UTF-8", ','}, {"de_DE", ','}, {"en_US.UTF-8", '.'}, {"C", '.'},
      // A separator the readers of these texts do not take gives way to '.'.
      {"fa_IR", '.'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    TScopedLocale locale(c.Locale);
    EXPECT_EQ(UserDecimalSeparator(), c.Separator);
    // Ties LocaleFormat to Format with the separator the locale yields; for "fa_IR" the comparison
    // is made against '.'.
    EXPECT_EQ(LocaleFormat("X = %f, %g", {1.5, 0.25}), Format("X = %f, %g", {1.5, 0.25}, c.Separator));
  }
  TScopedLocale russian("ru_RU.UTF-8");
  // Only numbers take the separator: 2.0 under "%.1f" becomes "2,0", while the string "1.5" given
  // to %s is copied as written.
  EXPECT_EQ(LocaleFormat("%.1f %s", {2.0, "1.5"}), "2,0 1.5");
}

} // namespace
