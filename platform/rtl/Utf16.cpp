#include "platform/rtl/Utf16.h"

#include <unicode/ustring.h>

#include "platform/rtl/SysUtils.h"

std::u16string Utf8ToUtf16(std::string_view aText) {
  if (aText.empty()) return {};
  std::u16string result(aText.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), &n,
                       aText.data(), static_cast<int32_t>(aText.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw EConvertError("Не удалось преобразовать текст UTF-8");
  result.resize(static_cast<size_t>(n));
  return result;
}

std::string Utf16ToUtf8(std::u16string_view aText) {
  if (aText.empty()) return {};
  std::string result(aText.size() * 3 + 1, '\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &n,
                     reinterpret_cast<const UChar*>(aText.data()), static_cast<int32_t>(aText.size()), 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) throw EConvertError("Не удалось преобразовать текст UTF-16");
  result.resize(static_cast<size_t>(n));
  return result;
}
