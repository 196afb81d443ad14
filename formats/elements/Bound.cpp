/*
 * Reads the bounds of a cadastral block. The KPT versions read named children through the tables
 * that KptBound builds. Unified-register records go through custom readers that search the
 * b_object path of each bound kind. TBoundList picks the class from the element name and version,
 * taking nodes either from a vector of tree nodes or straight from the sequential parser.
 */
#include "formats/elements/Bound.h"

#include "formats/recognition/TalmirFileInfoData.h"
#include "platform/xml/XmlSeqParser.h"

using namespace TalmirVersions;

namespace {

// The object element of each kind of unified-register bound, in the order they are looked for.
constexpr const char* kObjects[] = {"b_object_municipal_boundary/b_object",
                                    "b_object_inhabited_locality_boundary/b_object",
                                    "b_object_subject_boundary/b_object", "b_object_zones_and_territories/b_object",
                                    "b_object_coastline/b_object"};
// The values index kObjects, so their order must match that array. okNone equals its length and
// ends the search.
enum TObjectKind : int { okMunicipal, okInhabitedLocality, okSubject, okZones, okCoastline, okNone };

void ReadAccountNumber(std::string& aValue, const TXMLNode* aNode) {
  // The first object path present wins. When none is present, aValue keeps whatever it held.
  for (const char* path : kObjects)
    if (const TXMLNode* object = aNode->SelectNode(path)) {
      aValue = ReadChildText(object, "reg_numb_border");
      return;
    }
}

// The kind whose type boundary comes first; okNone when the record has none.
TObjectKind TypeKind(const TXMLNode* aNode, const TXMLNode*& aType) {
  // Kinds are tried in kObjects order. A record carrying both a municipal and a coastline type
  // therefore yields okMunicipal.
  for (int kind = okMunicipal; kind < okNone; ++kind)
    if ((aType = aNode->SelectNode(std::string(kObjects[kind]) + "/type_boundary"))) return TObjectKind(kind);
  return okNone;
}

// The type of the first type boundary found goes to the field of its kind only; zones count as subjects.
template <TObjectKind... Kinds> void ReadType(std::string& aValue, const TXMLNode* aNode) {
  const TXMLNode* type = nullptr;
  const TObjectKind kind = TypeKind(aNode, type);
  // This is a fold over Kinds, so ReadType<okSubject, okZones> fills its field for either kind.
  // Each type field runs TypeKind again, so only the field matching the first kind found gets a
  // value.
  if (((kind == Kinds) || ...)) aValue = ReadChildText(type, "value");
}

// V is the version handed to ReadSpatials for the contours. aSubjects is false only for KPT 08,
// which then reads no SubjectsBoundary.
template <class Self, const char* V> std::vector<TElementField> KptBound(bool aSubjects) {
  using namespace TalmirFields;
  std::vector<TElementField> fields{Read(QEL_F(FDescription), "Description"),
                                    Read(QEL_F(FAccountNumber), "AccountNumber")};
  if (aSubjects) fields.push_back(Read(QEL_F(FSubjectsBoundary), "SubjectsBoundary"));
  // Both type names are the Name child of their own boundary element.
  fields.push_back(Read(QEL_F(FMunicipalBoundaryType), "Name").In("MunicipalBoundary"));
  fields.push_back(Read(QEL_F(FInhabitedLocalityBoundaryType), "Name").In("InhabitedLocalityBoundary"));
  fields.push_back(Read(QEL_F(FDocuments), "Documents"));
  fields.push_back(Custom(QEL_F(FBoundaries), "Boundaries", &ReadSpatials<tmftKpt, V>));
  return fields;
}

} // namespace

QEL_TALMIR_FIELDS(TBound10, KptBound<Self, k10>(true))
QEL_TALMIR_FIELDS(TBound09, KptBound<Self, k09>(true))
QEL_TALMIR_FIELDS(TBound08, KptBound<Self, k08>(false))
QEL_TALMIR_FIELDS(TBound01, Read(QEL_F(FRegistrationDate), "registration_date").In("record_info"),
                  Custom(QEL_F(FAccountNumber), kThisNode, &ReadAccountNumber),
                  Read(QEL_F(FSubjectsBoundary), "SubjectsBoundary"),
                  Custom(QEL_F(FMunicipalBoundaryType), kThisNode, &ReadType<okMunicipal>),
                  Custom(QEL_F(FInhabitedLocalityBoundaryType), kThisNode, &ReadType<okInhabitedLocality>),
                  Custom(QEL_F(FSubjectBoundaryType), kThisNode, &ReadType<okSubject, okZones>),
                  Custom(QEL_F(FCoastlineBoundaryType), kThisNode, &ReadType<okCoastline>),
                  Read(QEL_F(FWaterObjectType), "value").In("b_object_zones_and_territories/water/water_object_type"),
                  Read(QEL_F(FWaterObjectName), "water_object_name").In("b_object_zones_and_territories/water"),
                  Custom(QEL_F(FBoundaries), "b_contours_location/contours", &ReadSpatials<tmftEKpt, k01>))

void TBoundList::AddBound(const TXMLNode* aNode, std::string_view aVersion) {
  // A null node adds nothing.
  if (!aNode) return;
  const std::string_view name = aNode->NodeName();
  // A Bound of any version other than 10, 09 or 08 is passed over, and so is a record whose
  // version is not 01.
  if (name == "Bound") {
    if (aVersion == k10)
      AddLoaded<TBound10>(aNode);
    else if (aVersion == k09)
      AddLoaded<TBound09>(aNode);
    else if (aVersion == k08)
      AddLoaded<TBound08>(aNode);
  } else if (name == "municipal_boundary_record" || name == "inhabited_locality_boundary_record" ||
             name == "subject_boundary_record" || name == "coastline_record") {
    if (aVersion == k01) AddLoaded<TBound01>(aNode);
  }
}

void TBoundList::LoadFromXml(const std::vector<const TXMLNode*>& aNodes, std::string_view aVersion) {
  for (const TXMLNode* node : aNodes) AddBound(node, aVersion);
}

// Each child node goes to AddBound, which passes over any whose name matches no bound. The loop
// ends when the enclosing element ends.
void TBoundList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion) {
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node)) AddBound(node.Get(), aVersion);
}
