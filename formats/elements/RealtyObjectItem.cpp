/*
 * Builds field tables for realty items. The older building, construction and uncompleted classes
 * extend the base item's table through Inherited. The unified-register classes share one common
 * table; the construction and uncompleted classes extend it with a purpose text and key parameters
 * read by a custom reader.
 */
#include "formats/elements/RealtyObjectItem.h"

using namespace TalmirVersions;

namespace {

// Key parameters of a unified-register base parameter, in the order of their codes.
void ReadBaseParameters(TKeyParameterList& aList, const TXMLNode* aNode) {
  // Maps each known child name to its type code. For example, a base_parameter holding area and
  // height children yields a parameter with code 04 for height and then one with code 05 for area,
  // following this table's order rather than the document's.
  static constexpr std::pair<const char*, const char*> kCodes[] = {
      {"extension", "01"}, {"depth", "02"}, {"volume", "03"},         {"height", "04"},
      {"area", "05"},      {"built_up_area", "06"}, {"occurence_depth", "07"}};
  for (const auto& [name, code] : kCodes) {
    const TXMLNode* child = aNode->SelectNode(name);
    // Children that are absent are skipped, so a base_parameter with none of these names adds no
    // parameters.
    if (!child) continue;
    TRef<TKeyParameter> parameter = MakeRef<TKeyParameter>();
    parameter->FTypeCode = code;
    parameter->FValue = child->Text();
    aList.Add(parameter.Get());
  }
}

// Fields common to unified-register objects: address and cost are created as the unified-register
// classes, the number and type code come from nested paths, and the contours feed the spatials
// list.
template <class Self> std::vector<TElementField> EKptObject() {
  using namespace TalmirFields;
  return {CreateAs<TEKptAddress01>(QEL_F(FAddress)),
          CreateAs<TEKptCadastralCost01>(QEL_F(FCadastralCost)),
          Read(QEL_F(FCadastralNumber), "cad_number").In("object/common_data"),
          Read(QEL_F(FObjectType), "code").In("object/common_data/type"),
          Read(QEL_F(FAddress), "address_location/address"),
          Read(QEL_F(FCadastralCost), "cost"),
          Custom(QEL_F(FEntitySpatials), "contours", &ReadSpatials<tmftEKpt, k01>)};
}

template <class Self> std::vector<TElementField> EKptConstruction() {
  using namespace TalmirFields;
  std::vector<TElementField> fields = EKptObject<Self>();
  // Reads the purpose as the text of params/purpose, whereas the building table reads the code
  // beneath that element.
  fields.push_back(Read(QEL_F(FAssignation), "params/purpose"));
  // ReadBaseParameters turns the base_parameter element into coded key parameters.
  fields.push_back(Custom(QEL_F(FKeyParameters), "params/base_parameters/base_parameter", &ReadBaseParameters));
  return fields;
}

} // namespace

// The base item reads the KPT 09 address and EntitySpatial. Buildings add their area and building
// purpose; constructions and uncompleted objects add a purpose name and key parameters.
// TEKptConstruction01 and TEKptUncompleted01 share one table.
QEL_TALMIR_FIELDS(TRealtyObjectItem, CreateAs<TKptAddress09>(QEL_F(FAddress)),
                  Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Read(QEL_F(FObjectType), "ObjectType"),
                  Read(QEL_F(FAddress), "Address"), Read(QEL_F(FCadastralCost), "CadastralCost"),
                  Custom(QEL_F(FEntitySpatials), "EntitySpatial", &ReadSpatials<tmftKpt, k09>))
QEL_TALMIR_FIELDS(TBuilding, Inherited<TRealtyObjectItem>(), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FAssignation), "AssignationBuilding"))
QEL_TALMIR_FIELDS(TConstruction, Inherited<TRealtyObjectItem>(), Read(QEL_F(FAssignation), "AssignationName"),
                  Read(QEL_F(FKeyParameters), "KeyParameters"))
QEL_TALMIR_FIELDS(TUncompleted, Inherited<TRealtyObjectItem>(), Read(QEL_F(FAssignation), "AssignationName"),
                  Read(QEL_F(FKeyParameters), "KeyParameters"))
QEL_TALMIR_FIELDS(TEKptBuilding01, EKptObject<Self>(), Read(QEL_F(FArea), "area").In("params"),
                  Read(QEL_F(FAssignation), "code").In("params/purpose"))
QEL_TALMIR_FIELDS(TEKptConstruction01, EKptConstruction<Self>())
QEL_TALMIR_FIELDS(TEKptUncompleted01, EKptConstruction<Self>())
