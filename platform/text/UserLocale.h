#pragma once
// The user's locale as the environment names it, and numbers written for the user in its form.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// Which of the user's locale settings is asked for.
enum TUserLocaleCategory : uint8_t { ulcNumeric, ulcTime };

// The ICU id of the user's locale for aCategory, named as the user interface takes it: LC_ALL, else
// LC_NUMERIC or LC_TIME, else LANG, the first one set; the code set and modifier are cut ("ru_RU.UTF-8"
// gives "ru_RU"). Empty when none is set and for "C" and "POSIX".
std::string UserLocaleId(TUserLocaleCategory aCategory);

// The decimal separator of the user's numeric locale: ',' or '.'. '.' without a locale, and for a locale
// whose separator is neither, since the readers of these texts take only the two.
char UserDecimalSeparator();

// Format with the user's decimal separator in the floating-point conversions: the form of numbers in
// texts written for the user. Texts another program reads keep Format.
std::string LocaleFormat(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs);
