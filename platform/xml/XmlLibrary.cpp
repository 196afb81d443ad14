#include "platform/xml/XmlLibrary.h"

#include <mutex>

#include "platform/rtl/SysUtils.h"

namespace xml_detail {

const char* const kEntityDeclarationsRefused = "Entity declarations are not allowed";
const char* const kEntityReferencesRefused = "Entity references are not supported";

void EnsureLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

void TErrorCapture::Take(const xmlError* anError) {
  if (Failed || !anError || anError->level < XML_ERR_FATAL) return;
  std::string message = anError->message ? anError->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  Set(std::move(message), anError->line, anError->int2);
}

void TErrorCapture::Set(std::string aMessage, int aLine, int aColumn) {
  if (Failed) return;
  Failed = true;
  Message = std::move(aMessage);
  Line = aLine;
  Column = aColumn;
}

std::string TErrorCapture::Describe(const std::string& aSource) const {
  if (Line <= 0) {
    if (aSource.empty()) return Format("XML error: %s", {Message});
    return Format("XML error in \"%s\": %s", {aSource, Message});
  }
  if (aSource.empty()) return Format("XML error at line %d, column %d: %s", {Line, Column, Message});
  return Format("XML error in \"%s\" at line %d, column %d: %s", {aSource, Line, Column, Message});
}

bool DeclaresEntities(const xmlDtd* aDtd) {
  return aDtd && (aDtd->entities != nullptr || aDtd->pentities != nullptr);
}

} // namespace xml_detail
