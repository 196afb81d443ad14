#pragma once
// The target map's structure for the import: layers and styles found by exact name or created with
// their fixed painters, and semantic tables whose fields are made to match the schema.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/RefObjects.h"

class TTalmirImporter;
class TTableStructure;
class TField;
class TRefBook;

// Layer names of the object kinds.
inline constexpr std::string_view kLayerCadastralBlocks = "Кадастровые кварталы";
inline constexpr std::string_view kLayerParcels = "Земельные участки";
inline constexpr std::string_view kLayerRealtyObjects = "Здания, сооружения, незавершенные объекты";
inline constexpr std::string_view kLayerOMSPoints = "Пункты опорной межевой сети";
inline constexpr std::string_view kLayerBounds = "Границы";
inline constexpr std::string_view kLayerZones = "Зоны";

// Style names; every style the import creates has its painters fixed by its name.
inline constexpr std::string_view kStyleCadastralBlock = "Кадастровый квартал";
inline constexpr std::string_view kStyleParcel = "Земельный участок";
inline constexpr std::string_view kStyleOffspringParcel = "Участок - потомок ЗУ";
inline constexpr std::string_view kStyleSubParcel = "Часть участка";
inline constexpr std::string_view kStyleEntryParcel = "Обособленный участок";
inline constexpr std::string_view kStyleFormingParcel = "Образуемый участок";
inline constexpr std::string_view kStyleRealtyObject = "Здание, сооружение, незавершенное строительство";
inline constexpr std::string_view kStyleRealtyObjectPoint = "Здание, сооружение, незавершенное строительство (точечный)";
inline constexpr std::string_view kStyleBound = "Граница";
inline constexpr std::string_view kStyleZone = "Зона";
inline constexpr std::string_view kStyleOMSPoint = "Пункт опорной межевой сети";
inline constexpr std::string_view kStyleCaptionFull = "Подпись ЗУ";
inline constexpr std::string_view kStyleCaptionShort = "Подпись ЗУ - короткий кад.номер";

// Captions of the semantic tables.
inline constexpr std::string_view kTableCadastralBlocks = "Данные кадастрового квартала";
inline constexpr std::string_view kTableParcels = "Данные земельного участка";
inline constexpr std::string_view kTableRights = "Сведения о правах";
inline constexpr std::string_view kTableEncumbrances = "Сведения об ограничениях (обременениях) прав";
inline constexpr std::string_view kTableRightOwners = "Правообладатели";
inline constexpr std::string_view kTableDocumentRequisites = "Реквизиты документа";
inline constexpr std::string_view kTableRealtyObjects = "Данные зданий и сооружений";
inline constexpr std::string_view kTableRealtyParameters = "Характеристики сооружений и незавершенных объектов";
inline constexpr std::string_view kTableOMSPoints = "Данные опорной межевой сети";
inline constexpr std::string_view kTableBounds = "Данные границы";
inline constexpr std::string_view kTableZones = "Данные зоны";

// One semantic table the import writes: its caption, the wanted database table name, its link type (0 one
// record per object, 1 any number), its fields in order and the sub-tables ensured after it.
struct TSemTableDef {
  std::string_view Caption;
  std::string_view DbTableName;
  int32_t LinkType;
  std::vector<std::string_view> Fields;
  std::vector<std::string_view> SubTables;
};

// Every table the import writes, main tables and sub-tables.
const std::vector<TSemTableDef>& SemTableDefs();
// The definition of the table of that caption (exact); nil when the import writes no such table.
const TSemTableDef* FindSemTableDef(std::string_view aCaption);

// The schema of the importer; raises when it has none.
const TTableStructure& ImportSchema(const TTalmirImporter& anImporter);

// The map's layer of exactly this name (case-sensitive), or a new one saved with the map.
TRef<IKorvanLayer> FindOrCreateLayer(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, std::string_view aName);
TRef<IKorvanLayer> CreateLayer(IKorvanVectorMap& aMap, std::string_view aName);
// The layer's style of exactly this name, or a new one with the painters the name fixes. An existing
// style is never changed.
TRef<IKorvanStyle> FindOrCreateStyle(TTalmirImporter& anImporter, IKorvanLayer& aLayer, std::string_view aName);
// A new style with its painters, stored once they are all in place so a failure leaves no style without
// painters. A name the import does not know raises "Критическая ошибка: Неизвестный стиль ..." before
// anything is added.
TRef<IKorvanStyle> CreateStyle(IKorvanStyles& aStyles, std::string_view aName);
// The caption template of a caption style: "{table caption.field caption}".
std::string CaptionTemplate(std::string_view aFieldCaption);

// The table whose name equals the caption exactly; nil when none.
TRef<IKorvanSemTable> FindSemTable(TTalmirImporter& anImporter, IKorvanSemTables& aTables, std::string_view aCaption);
TRef<IKorvanSemTable> FindLayerSemTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer, std::string_view aCaption);
// The table of that caption, or a new one on a database table of a free name derived from aDbTableName,
// made at once; looked for and made under the database's write lock, so that another import finds the
// table this one made and makes none of its own.
TRef<IKorvanSemTable> FindOrCreateSemTable(TTalmirImporter& anImporter, IKorvanSemTables& aTables,
                                           std::string_view aCaption, int32_t aLinkType, std::string_view aDbTableName);

// The reference book a schema field links; raises when the schema lacks it or it has fewer than two
// fields.
const TRefBook& GetFieldRefBook(const TTableStructure& aSchema, const TField& aField);
// Makes the table's column and field info of aFieldName match the schema: both are added when the
// column is missing (a field info without its column gets the column), a differing half is changed. A
// changed field is applied and the table saved at once; an added one is applied by the caller. A field
// the schema lacks raises "Критическая ошибка: Не найдено в структуре поле ...", a column without its
// field info "Критическая ошибка: Не найдена информация о поле ...".
void EnsureSemField(TTalmirImporter& anImporter, IKorvanSemTable& aTable, std::string_view aFieldName);
// The table of a definition with all its fields, applied and saved under the database's write lock,
// then its sub-tables on the same layer, each under the lock again.
TRef<IKorvanSemTable> EnsureSemTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer, const TSemTableDef& aDef);

TRef<IKorvanSemTable> EnsureCadastralBlocksTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureParcelsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureRightsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureEncumbrancesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureRightOwnersTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureDocumentRequisitesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureRealtyObjectsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureRealtyParametersTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureOMSPointsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureBoundsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);
TRef<IKorvanSemTable> EnsureZonesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer);

// The object kinds with their layer, styles and main table.
enum TImportLayerKind : uint8_t {
  ilkCadastralBlocks,
  ilkParcels,          // land plots of plans and unified-register extracts
  ilkExtractParcels,   // land plots of land-plot extracts, passports and lists
  ilkOffspringParcels,
  ilkFormingParcels,
  ilkRealtyObjects,
  ilkPlanRealtyObjects, // in plans also the point style
  ilkOMSPoints,
  ilkBounds,
  ilkZones,
};

// What a kind import writes its objects with: the layer, the ids of its styles in the order the kind
// names them, and its main table.
struct TImportLayer {
  TRef<IKorvanLayer> Layer;
  std::vector<std::string> StyleIds;
  TRef<IKorvanSemTable> Table;
  std::string_view TableCaption;
};

// Finds or creates the kind's layer, then its styles in order, then its main table with sub-tables; once
// for a map in a file: a later call of the file takes what the first found (TTalmirImporter::PreparedLayers).
TImportLayer PrepareImportLayer(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, TImportLayerKind aKind);
