/*
 * Reads block zones for the KPT versions 10, 09 and 08 and the unified-register version 01,
 * choosing the zone class from the element name and the version string. The KPT classes share one
 * field list that varies only in the version given to the contour reader and in the contour
 * element name. Version 01 reads every field from nested paths. The list loaders pass each node to
 * AddZone, which adds a loaded zone or skips the node.
 */
#include "formats/elements/Zone.h"

#include "platform/xml/XmlSeqParser.h"

using namespace TalmirVersions;

namespace {

// V is the version constant handed to ReadSpatials, and aSpatialName is the contour element name.
template <class Self, const char* V> std::vector<TElementField> KptZone(const char* aSpatialName) {
  using namespace TalmirFields;
  return {Read(QEL_F(FDescription), "Description"), Read(QEL_F(FAccountNumber), "AccountNumber"),
          Custom(QEL_F(FEntitySpatials), aSpatialName, &ReadSpatials<tmftKpt, V>),
          Read(QEL_F(FDocuments), "Documents"), Read(QEL_F(FTerritorialZone), "TerritorialZone"),
          Read(QEL_F(FSpecialZone), "SpecialZone")};
}

} // namespace

// Versions 10 and 09 name the contour element "EntitySpatial", version 08 "Entity_Spatial";
// TZone01 creates its special zone as TEKptSpecialZone01, so "type_zone" is read by that class.
QEL_TALMIR_FIELDS(TZone10, KptZone<Self, k10>("EntitySpatial"))
QEL_TALMIR_FIELDS(TZone09, KptZone<Self, k09>("EntitySpatial"))
QEL_TALMIR_FIELDS(TZone08, KptZone<Self, k08>("Entity_Spatial"))
QEL_TALMIR_FIELDS(TZone01, CreateAs<TEKptSpecialZone01>(QEL_F(FSpecialZone)),
                  Read(QEL_F(FDescription), "value").In("b_object_zones_and_territories/b_object/type_boundary"),
                  Read(QEL_F(FAccountNumber), "reg_numb_border").In("b_object_zones_and_territories/b_object"),
                  Custom(QEL_F(FEntitySpatials), "b_contours_location/contours", &ReadSpatials<tmftEKpt, k01>),
                  Read(QEL_F(FSpecialZone), "b_object_zones_and_territories/type_zone"))

void TZoneList::AddZone(const TXMLNode* aNode, std::string_view aVersion) {
  // A null node adds nothing.
  if (!aNode) return;
  const std::string_view name = aNode->NodeName();
  if (name == "Zone") {
    // A "Zone" node whose version is none of 10, 09 or 08 is skipped without error.
    if (aVersion == k10)
      AddLoaded<TZone10>(aNode);
    else if (aVersion == k09)
      AddLoaded<TZone09>(aNode);
    else if (aVersion == k08)
      AddLoaded<TZone08>(aNode);
  } else if (name == "zones_and_territories_record" && aVersion == k01) {
    // A record node is taken only with version 01; any other name or version adds nothing.
    AddLoaded<TZone01>(aNode);
  }
}

void TZoneList::LoadFromXml(const std::vector<const TXMLNode*>& aNodes, std::string_view aVersion) {
  // Nodes are added in order; null entries are skipped by AddZone.
  for (const TXMLNode* node : aNodes) AddZone(node, aVersion);
}

void TZoneList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion) {
  // Stops when the parser has no further child at its level; the same reference is refilled on
  // each pass.
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node)) AddZone(node.Get(), aVersion);
}
