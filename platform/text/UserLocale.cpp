/*
 * Reads the user's locale from the environment, asks ICU for its decimal separator and formats
 * numbers with it. UserLocaleId feeds UserDecimalSeparator, and LocaleFormat calls that on every
 * use, so a changed environment is picked up by the next call.
 */
#include "platform/text/UserLocale.h"

#include <cstdlib>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

std::string UserLocaleId(TUserLocaleCategory aCategory) {
  const char* category = aCategory == ulcTime ? "LC_TIME" : "LC_NUMERIC";
  std::string name;
  for (const char* variable : {"LC_ALL", category, "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      name = value;
      break;
    }
  // find_first_of gives npos when neither mark is present, and substr then keeps the whole name;
  // "de_DE.UTF-8@euro" gives "de_DE".
  std::string id = name.substr(0, name.find_first_of(".@"));
  if (id == "C" || id == "POSIX") id.clear();
  return id;
}

char UserDecimalSeparator() {
  const std::string id = UserLocaleId(ulcNumeric);
  // Looking the locale up costs more than the texts that use it: the answer is kept per locale id.
  thread_local std::string lastId = "\x01";
  thread_local char last = '.';
  if (id == lastId) return last;
  lastId = id;
  // Reset before the lookup, so every early return below gives '.' for the new id and leaves '.'
  // cached for it.
  last = '.';
  if (id.empty()) return last;
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(icu::Locale(id.c_str()), status);
  if (U_FAILURE(status)) return last;
  const icu::UnicodeString& separator =
      symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  if (separator.length() == 1 && separator.charAt(0) == u',') last = ',';
  return last;
}

std::string LocaleFormat(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs) {
  return Format(aFormat, anArgs, UserDecimalSeparator());
}
