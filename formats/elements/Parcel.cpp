/*
 * Builds the field tables for every parcel schema version, then creates and collects parcels from
 * XML. Two template builders hold the shared KPT layout and the shared KVZU/KPZU layout. Each
 * versioned class pairs its table with CreateAs entries that pick its concrete land unit, location
 * and utilization classes; the 08, schema-parcels, unified-register and rating-list tables spell
 * out their fields in full. The factories find the parcel class in the file-kinds table by type
 * and version. The list loaders accept a single node, a vector or a sequential parser, filter
 * nodes by name, load each parcel under its cadastral number, and pump messages after every node.
 */
#include "formats/elements/Parcel.h"

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"
#include "platform/xml/XmlSeqParser.h"

using namespace TalmirVersions;

namespace {

// KPT parcel fields for schema version V; Self is the parcel class that the QEL_F entries name.
// Both EntitySpatial and Contours are read into the same FEntitySpatials list through ReadSpatials
// for the KPT kind and version V.
template <class Self, const char* V> std::vector<TElementField> KptParcel() {
  using namespace TalmirFields;
  std::vector<TElementField> fields{
      Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Attribute(QEL_F(FState), "State"),
      Attribute(QEL_F(FDateCreated), "DateCreated"), Read(QEL_F(FName), "Name"),
      Read(QEL_F(FCategory), "Category"), Read(QEL_F(FParentCadastralNumber), "ParentCadastralNumbers"),
      Read(QEL_F(FCadastralCost), "CadastralCost"), Read(QEL_F(FArea), "Area"), Read(QEL_F(FLocation), "Location")};
  // Only the 09 schema carries encumbrances in a plan.
  if (std::string_view(V) == k09) fields.push_back(Read(QEL_F(FEncumbrances), "Encumbrances"));
  // Pushed after the optional encumbrance entry, so the 09 and 10 tables differ only by that one
  // entry.
  fields.push_back(Read(QEL_F(FUtilization), "Utilization"));
  fields.push_back(Custom(QEL_F(FEntitySpatials), "EntitySpatial", &ReadSpatials<tmftKpt, V>));
  fields.push_back(Custom(QEL_F(FEntitySpatials), "Contours", &ReadSpatials<tmftKpt, V>));
  return fields;
}

// Field table shared by KVZU and KPZU parcels. K selects the file kind passed to ReadSpatials, so
// one layout serves both kinds; for example, TKpzuParcel06 passes tmftKpzu with k06.
template <class Self, TTalmirFileType K, const char* V> std::vector<TElementField> KvzuParcel() {
  using namespace TalmirFields;
  // Compared with the KPT table, this one also reads the block number, expiry date, special note,
  // sub-parcels, composition entries and rights. It takes previous numbers from
  // PrevCadastralNumbers instead of ParentCadastralNumbers.
  return {Attribute(QEL_F(FCadastralNumber), "CadastralNumber"),
          Attribute(QEL_F(FState), "State"),
          Attribute(QEL_F(FDateExpiry), "DateExpiry"),
          Attribute(QEL_F(FDateCreated), "DateCreated"),
          Read(QEL_F(FName), "Name"),
          Read(QEL_F(FCategory), "Category"),
          Read(QEL_F(FSpecialNote), "SpecialNote"),
          Read(QEL_F(FCadastralBlockNumber), "CadastralBlock"),
          Read(QEL_F(FParentCadastralNumber), "PrevCadastralNumbers"),
          Read(QEL_F(FCadastralCost), "CadastralCost"),
          Read(QEL_F(FArea), "Area"),
          Read(QEL_F(FLocation), "Location"),
          Read(QEL_F(FUtilization), "Utilization"),
          Custom(QEL_F(FEntitySpatials), "EntitySpatial", &ReadSpatials<K, V>),
          Read(QEL_F(FSubParcels), "SubParcels"),
          Read(QEL_F(FEntryParcels), "CompositionEZ"),
          Custom(QEL_F(FEntitySpatials), "Contours", &ReadSpatials<K, V>),
          Read(QEL_F(FRights), "Rights"),
          Read(QEL_F(FEncumbrances), "Encumbrances")};
}

} // namespace

// Both parcel lists call this once per candidate node, so a parser level holding N nodes pumps
// messages N times, whether or not each node is a parcel.
void ProcessMessages() {
  ThrottledProcessMessages(true);
}

// CreateAs entries choose the concrete class of each sub-object per version. The 08 table reads
// Name as an attribute, reads Category as an attribute inside the Category child, and uses
// Unified_Land_Unit and Entity_Spatial. Schema parcels take their number from the Definition
// attribute and have no location. Unified-register records take their fields from nested paths,
// fix State to "01", and create area and cost as the unified-register classes. Rating-list plots
// read many characteristics but no land unit or spatials. KVZU offspring parcels read only their
// number and EntitySpatial.
QEL_TALMIR_FIELDS(TKptParcel10, CreateAs<TKptLandUnit10>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKptLocation10>(QEL_F(FLocation)), CreateAs<TKptUtilization10>(QEL_F(FUtilization)),
                  KptParcel<Self, k10>())
QEL_TALMIR_FIELDS(TKptParcel09, CreateAs<TKptLandUnit09>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKptLocation09>(QEL_F(FLocation)), CreateAs<TKptUtilization09>(QEL_F(FUtilization)),
                  KptParcel<Self, k09>())
QEL_TALMIR_FIELDS(TKptParcel08, CreateAs<TKptLandUnit08>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKptLocation08>(QEL_F(FLocation)), CreateAs<TKptUtilization08>(QEL_F(FUtilization)),
                  Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Attribute(QEL_F(FState), "State"),
                  Attribute(QEL_F(FDateCreated), "DateCreated"), Attribute(QEL_F(FName), "Name"),
                  Attribute(QEL_F(FCategory), "Category").In("Category"),
                  Read(QEL_F(FParentCadastralNumber), "Unified_Land_Unit"),
                  Read(QEL_F(FCadastralCost), "CadastralCost"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FLocation), "Location"), Read(QEL_F(FUtilization), "Utilization"),
                  Custom(QEL_F(FEntitySpatials), "Entity_Spatial", &ReadSpatials<tmftKpt, k08>),
                  Custom(QEL_F(FEntitySpatials), "Contours", &ReadSpatials<tmftKpt, k08>))
QEL_TALMIR_FIELDS(TKvzuParcel07, CreateAs<TKvzuLandUnit07>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKvzuLocation07>(QEL_F(FLocation)), CreateAs<TKvzuUtilization07>(QEL_F(FUtilization)),
                  KvzuParcel<Self, tmftKvzu, k07>())
QEL_TALMIR_FIELDS(TKvzuParcel06, CreateAs<TKvzuLandUnit06>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKvzuLocation06>(QEL_F(FLocation)), CreateAs<TKvzuUtilization06>(QEL_F(FUtilization)),
                  KvzuParcel<Self, tmftKvzu, k06>())
QEL_TALMIR_FIELDS(TKpzuParcel06, CreateAs<TKpzuLandUnit06>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TKpzuLocation06>(QEL_F(FLocation)), CreateAs<TKpzuUtilization06>(QEL_F(FUtilization)),
                  KvzuParcel<Self, tmftKpzu, k06>())
QEL_TALMIR_FIELDS(TSchemaParcelsParcel01, CreateAs<TSchemaParcelsLandUnit01>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TSchemaParcelsUtilization01>(QEL_F(FUtilization)),
                  Attribute(QEL_F(FCadastralNumber), "Definition"),
                  Attribute(QEL_F(FCategory), "Category").In("Category"), Read(QEL_F(FSpecialNote), "Note"),
                  Read(QEL_F(FCadastralBlockNumber), "CadastralBlock"),
                  Read(QEL_F(FParentCadastralNumber), "Prev_CadastralNumbers"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FUtilization), "Utilization"),
                  Custom(QEL_F(FEntitySpatials), "Entity_Spatial", &ReadSpatials<tmftSchemaParcels, k01>),
                  Custom(QEL_F(FEntitySpatials), "Contours", &ReadSpatials<tmftSchemaParcels, k01>),
                  Read(QEL_F(FTerritorialZone), "TerritorialZone"))
QEL_TALMIR_FIELDS(TEKptParcel01, CreateAs<TEKptLandUnit01>(QEL_F(FParentCadastralNumber)),
                  CreateAs<TEKptLocation01>(QEL_F(FLocation)), CreateAs<TEKptUtilization01>(QEL_F(FUtilization)),
                  CreateAs<TAreaOut01>(QEL_F(FArea)), CreateAs<TEKptCadastralCost01>(QEL_F(FCadastralCost)),
                  Read(QEL_F(FCadastralNumber), "cad_number").In("object/common_data"),
                  Constant(QEL_F(FState), "01"), Attribute(QEL_F(FDateCreated), "DateCreated"),
                  Read(QEL_F(FName), "code").In("object/subtype"),
                  Read(QEL_F(FCategory), "code").In("params/category/type"),
                  Read(QEL_F(FParentCadastralNumber), "cad_links/common_land/common_land_cad_number"),
                  Read(QEL_F(FCadastralCost), "cost"), Read(QEL_F(FArea), "params/area"),
                  Read(QEL_F(FLocation), "address_location"),
                  Read(QEL_F(FUtilization), "params/permitted_use/permitted_use_established"),
                  Custom(QEL_F(FEntitySpatials), "contours_location/contours", &ReadSpatials<tmftEKpt, k01>))
QEL_TALMIR_FIELDS(TParcelLfr05, CreateAs<TLocationLfr05>(QEL_F(FLocation)),
                  CreateAs<TUtilizationLfr05>(QEL_F(FUtilization)),
                  Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Attribute(QEL_F(FDateCreated), "DateCreated"),
                  Attribute(QEL_F(FFoundationDate), "FoundationDate"),
                  Read(QEL_F(FCadastralBlockNumber), "CadastralBlock"), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FObjectType), "ObjectType"), Read(QEL_F(FPreviouslyPosted), "PreviouslyPosted"),
                  Read(QEL_F(FPrevCadastralNumbers), "PrevCadastralNumbers"),
                  Read(QEL_F(FInnerCadastralNumbers), "InnerCadastralNumbers"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FLocation), "Location"), Read(QEL_F(FCategory), "Category"),
                  Read(QEL_F(FUtilization), "Utilization"), Read(QEL_F(FPermittedUsesGradReg), "PermittedUsesGradReg"),
                  Read(QEL_F(FNaturalObjects), "NaturalObjects"), Read(QEL_F(FCadastralCost), "CadastralCost"),
                  Read(QEL_F(FSubParcels), "SubParcels"),
                  Read(QEL_F(FFacilityCadastralNumber), "FacilityCadastralNumber"),
                  Read(QEL_F(FZonesAndTerritories), "ZonesAndTerritories"),
                  Read(QEL_F(FGovernmentLandSupervision), "GovernmentLandSupervision"),
                  Read(QEL_F(FSurveyingProject), "SurveyingProject"), Read(QEL_F(FHiredHouse), "HiredHouse"),
                  Read(QEL_F(FLimitedCirculation), "LimitedCirculation"))
QEL_TALMIR_FIELDS(TKvzuOffspringParcel06, Attribute(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Custom(QEL_F(FEntitySpatials), "EntitySpatial", &ReadSpatials<tmftKvzu, k06>))

namespace {

// The kinds table's row of the pair; tmftNone and tmftUnknown raise, so that a file read before it was
// recognised is no silent empty list.
const TTalmirFileKind* ParcelKind(TTalmirFileType aFileType, std::string_view aFileVersion) {
  if (aFileType == tmftNone || aFileType == tmftUnknown) throw Exception("Неизвестный тип файла");
  // May return nil for a type and version the table lacks; both factories check for that.
  return FindTalmirFileKind(aFileType, aFileVersion);
}

} // namespace

TRef<TParcel> CreateParcel(TTalmirFileType aFileType, std::string_view aFileVersion) {
  const TTalmirFileKind* kind = ParcelKind(aFileType, aFileVersion);
  // A missing row and a row without a parcel factory both end here with an empty reference, and
  // the list loaders treat that as "skip this node".
  if (!kind || !kind->FCreateParcel) return {};
  return kind->FCreateParcel();
}

// Uses the same kinds-table row as CreateParcel, but calls its offspring factory.
TRef<TOffspringParcel> CreateOffspringParcel(TTalmirFileType aFileType, std::string_view aFileVersion) {
  const TTalmirFileKind* kind = ParcelKind(aFileType, aFileVersion);
  if (!kind || !kind->FCreateOffspringParcel) return {};
  return kind->FCreateOffspringParcel();
}

// The name test runs before the factory, so a node that is not a parcel neither creates anything
// nor raises for an unknown file kind.
void TParcelList::LoadFromXml(const TXMLNode* aParcelNode, TTalmirFileType aFileType, std::string_view aFileVersion) {
  if (aParcelNode) {
    const std::string_view name = aParcelNode->NodeName();
    if (name == "Parcel" || name == "NewParcel" || name == "land_record") {
      if (TRef<TParcel> parcel = CreateParcel(aFileType, aFileVersion)) {
        // LoadNamingObject receives the number field along with the load, so a value error raised
        // inside is reported against the parcel's own cadastral number.
        LoadNamingObject(parcel->FCadastralNumber, [&] { parcel->LoadFromXml(aParcelNode); });
        Add(parcel.Get());
      }
    }
  }
  // Runs for every call, including null and skipped nodes, so the pump keeps turning across long
  // runs of non-parcel siblings.
  ProcessMessages();
}

// Hands each node the parser yields to the single-node overload, reusing one node reference across
// iterations.
void TParcelList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, TTalmirFileType aFileType, std::string_view aFileVersion) {
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node)) LoadFromXml(node.Get(), aFileType, aFileVersion);
}

void TParcelList::LoadFromXml(const std::vector<const TXMLNode*>& aNodes, TTalmirFileType aFileType,
                              std::string_view aFileVersion) {
  // A null entry in aNodes passes through to the single-node overload, which skips it but still
  // pumps messages.
  for (const TXMLNode* node : aNodes) LoadFromXml(node, aFileType, aFileVersion);
}

void TOffspringParcelList::LoadFromXml(const TXMLNode* aParcelNode, TTalmirFileType aFileType,
                                       std::string_view aFileVersion) {
  // Only "OffspringParcel" nodes go on to the kind lookup; like the parcel list, the name test
  // comes first, so other nodes never raise for an unknown kind.
  if (aParcelNode && aParcelNode->NodeName() == "OffspringParcel") {
    if (TRef<TOffspringParcel> parcel = CreateOffspringParcel(aFileType, aFileVersion)) {
      LoadNamingObject(parcel->FCadastralNumber, [&] { parcel->LoadFromXml(aParcelNode); });
      Add(parcel.Get());
    }
  }
  // Pumps for every call, including skipped nodes.
  ProcessMessages();
}
