#include "formats/elements/Utilization.h"

namespace {

void ReplaceAll(std::string& aText, std::string_view aFrom, std::string_view aTo) {
  std::string result;
  size_t start = 0;
  for (size_t found; (found = aText.find(aFrom, start)) != std::string::npos; start = found + aFrom.size())
    result.append(aText, start, found - start).append(aTo);
  if (start == 0) return;
  result.append(aText, start, std::string::npos);
  aText = std::move(result);
}

} // namespace

std::string XmlUnescape(std::string_view aText) {
  std::string text(aText);
  ReplaceAll(text, "&apos;", "'");
  ReplaceAll(text, "&quot;", "\"");
  ReplaceAll(text, "&gt;", ">");
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&amp;", "&");
  return text;
}

namespace {

template <class Self> std::vector<TElementField> CodeAndDocument(const char* aCodeAttribute) {
  using namespace TalmirFields;
  return {AttributeIfPresent(QEL_F(FUtilizationCode), aCodeAttribute),
          Attribute(QEL_F(FByDoc), "ByDoc").Unescaped()};
}

} // namespace

QEL_TALMIR_FIELDS(TKptUtilization10, CodeAndDocument<Self>("Utilization"))
QEL_TALMIR_FIELDS(TKptUtilization09, CodeAndDocument<Self>("Utilization"))
QEL_TALMIR_FIELDS(TKvzuUtilization07, CodeAndDocument<Self>("Utilization"))
QEL_TALMIR_FIELDS(TKvzuUtilization06, CodeAndDocument<Self>("Utilization"))
QEL_TALMIR_FIELDS(TKpzuUtilization06, CodeAndDocument<Self>("Utilization"))
QEL_TALMIR_FIELDS(TKptUtilization08, CodeAndDocument<Self>("Kind"))
QEL_TALMIR_FIELDS(TSchemaParcelsUtilization01, Attribute(QEL_F(FByDoc), "ByDoc").Unescaped())
QEL_TALMIR_FIELDS(TEKptUtilization01, Read(QEL_F(FByDoc), "by_document").Unescaped(),
                  Read(QEL_F(FUtilizationCode), "land_use/code").IfPresent())
QEL_TALMIR_FIELDS(TUtilizationLfr05, Attribute(QEL_F(FUtilizationCode), "Utilization"),
                  Attribute(QEL_F(FByDoc), "ByDoc").Unescaped(), Attribute(QEL_F(FLandUse), "LandUse"),
                  Attribute(QEL_F(FPermittedUseText), "PermittedUseText"))
