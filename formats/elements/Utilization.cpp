/*
 * Binds the utilization code and document use for each schema family. Five classes share one
 * helper list keyed by "Utilization", and one uses it keyed by "Kind". The remaining three declare
 * their own lists: one reads the document use alone, one reads child elements, and one reads four
 * plain attributes.
 */
#include "formats/elements/Utilization.h"

namespace {

// Templated on the class being declared so QEL_F names that class's members; the attribute name of
// the code is the only thing that varies.
template <class Self> std::vector<TElementField> CodeAndDocument(const char* aCodeAttribute) {
  using namespace TalmirFields;
  // The code is bound only when its attribute is present, while "ByDoc" is always bound and
  // unescaped.
  return {AttributeIfPresent(QEL_F(FUtilizationCode), aCodeAttribute),
          Attribute(QEL_F(FByDoc), "ByDoc").Unescaped()};
}

} // namespace

// All five classes below map the code to the attribute "Utilization"; only TKptUtilization08 maps
// it to "Kind".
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
