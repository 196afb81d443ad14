/*
 * Finds the prefixes a document declares for known namespaces on its root element and keeps them
 * in the TNameSpace attached to a run context. ReadRootNamespaces reads the next element header
 * with the sequential parser and hands it to LoadFromXml. LoadFromXml checks each xmlns
 * declaration against a table of namespace texts, ignoring case, and stores the declared prefix in
 * the matching field. NameSpace() without an argument goes to the current run context, so readers
 * later in the same run see the prefixes found there.
 */
#include "formats/core/NameSpaces.h"

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "platform/rtl/TextCase.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

// Domain label of the inter-agency electronic exchange inside its common-types namespace.
constexpr std::string_view kExchangeDomainLabel = "mezhved-ru";

// Pairs a namespace text with the TNameSpace member that receives the prefix it is declared under.
struct TKnownNamespace {
  std::string Text;
  std::string TNameSpace::*Field;
};

// In the order of the test: the first text a declaration contains decides.
const TKnownNamespace kKnownNamespaces[] = {
    {"urn://x-artefacts-" + std::string(kExchangeDomainLabel) + "/supplementary/commons", &TNameSpace::FSmevNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/address-output", &TNameSpace::FAddressNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial", &TNameSpace::FEntitySpatialNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/parameters-oks", &TNameSpace::FParametersOksNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/certification-doc", &TNameSpace::FCertificationDocNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/document-output", &TNameSpace::FDocumentNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/numbers", &TNameSpace::FNumbersNS},
    {"urn://x-artefacts-talmir-ru/commons/complex-types/natural-objects", &TNameSpace::FNaturalObjectsNS},
};

// Strips leading and trailing bytes up to the space, so control characters go too; bytes above
// 127, as in UTF-8 text, stay.
std::string_view TrimControls(std::string_view aText) {
  while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= ' ') aText.remove_prefix(1);
  while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= ' ') aText.remove_suffix(1);
  return aText;
}

// Only declarations count: another attribute (a schema location, say) may list namespace texts too,
// but its name is no prefix.
bool IsDeclaration(std::string_view aName) {
  // A bare "xmlns:" of exactly six characters is refused, so a declaration always names a prefix
  // or is the default one.
  return aName == "xmlns" || (aName.size() > 6 && aName.substr(0, 6) == "xmlns:");
}

} // namespace

void TNameSpace::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode) return;
  for (const TXMLAttribute& attribute : aNode->Attributes()) {
    if (!IsDeclaration(attribute.Name)) continue;
    // Both sides are upper-cased, so the match ignores case, and a known text found anywhere in
    // the value counts.
    std::string value = UpperCase(attribute.Value);
    for (const TKnownNamespace& known : kKnownNamespaces) {
      if (value.find(UpperCase(known.Text)) == std::string::npos) continue;
      // A default "xmlns" declaration has no colon, so the field becomes empty: elements of that
      // namespace are written without a prefix.
      size_t colon = attribute.Name.find(':');
      this->*known.Field =
          colon == std::string_view::npos ? std::string() : std::string(TrimControls(attribute.Name.substr(colon + 1)));
      // One declaration fills at most one field; a later declaration of the same namespace
      // overwrites the prefix an earlier one stored.
      break;
    }
  }
}

TNameSpace* NameSpace(TRunContext& aRunContext) {
  return &aRunContext.Attached<TNameSpace>();
}

TNameSpace* NameSpace() {
  return NameSpace(CurrentRunContext());
}

void ReadRootNamespaces(TXMLSeqParser& aParser) {
  TXMLNodeRef root;
  // When no header is read, the fields keep what they held before.
  if (aParser.ReadNextChildElementHeader(root)) NameSpace()->LoadFromXml(root);
}
