#pragma once
// Vocabulary of the host data model: kinds of host objects, the small enumerations, records and name
// tables that metadata and map objects share, the short object id TID and the reserved field names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/foundation/ExceptionUtils.h"

// Errors of the host data model and of the helpers over the host's interfaces.
QEL_DECLARE_EXCEPTION(EKorvanException, ENonDideveException);

// Kinds of host objects; the ordinal is the object-type code of the streams and documents.
enum TKorvanObjectType : uint8_t {
  kotUnknown,
  kotDb,
  kotArea,
  kotVectorMap,
  kotRasterMap,
  kotLayer,
  kotStyle,
  kotProject,
  kotSemTable,
  kotRefBook,
  kotRaster,
  kotRelation,
  kotPainter,
  kotMapObject,
  kotAddon,
  kotModule,
  kotUser,
  kotGroup,
  kotACL,
  kotAudit,
  kotProjectContent,
  kotPainterModifier,
  kotDbTable,
  kotFieldModifier,
  kotStyleModifier,
};

enum TKorvanProjectType : uint8_t { kptUnknown, kptProject, kptFilter };
enum TKorvanRelationType : uint8_t { krtUnknown, krtProjectContent, krtTopoLink };
enum TTextOrientation : uint8_t { toLeftToRight, toRightToLeft, toTopToBottom, toBottomToTop };
enum THorAlign : uint8_t { haLeft, haCenter, haRight };
enum TVerAlign : uint8_t { vaTop, vaCenter, vaBottom };
enum TPictureStretch : uint8_t { pcsNone, pcsFitToBounds, pcsProportional };
enum TPictureGraphicType : uint8_t { gtNone, gtMetafile, gtIcon, gtBitmap, gtJPEG, gtPNG };
enum TPicturePaintMethod : uint8_t {
  ppmSingle,
  ppmOutline,
  ppmFill,
  ppmVertexIn,
  ppmVertexOut,
  ppmVertexFirst,
  ppmVertexLast,
  ppmRect,
  ppmArrow,
};
enum TGridTextFormatHorAlign : uint8_t { gtfHorLeft, gtfHorCenter, gtfHorRight };
enum TGridTextFormatVerAlign : uint8_t { gtfVerBottom, gtfVerCenter, gtfVerTop };
enum TPaintOrder : uint8_t { poNormal, poAfterLayer, poAfterMap, poAfterAll };
enum TStartingEdge : uint8_t { seLine, seArc };
enum TClosingEdge : uint8_t { ceNone, ceLine, ceArc };
enum TSemTableLinkType : uint8_t { stLinkOneToOne, stLinkOneToMany };
enum TTopologyReaction : uint8_t { trProhibit, trFlexible, trHard, trNone };
enum TOriginalRasterSystem : uint8_t { orsClassic, orsGeodesic };
enum TRefBookType : uint8_t { rbInternal, rbExternal };
enum TextPainterHorAlign : uint8_t { tpfHorLeft, tpfHorCenter, tpfHorRight };
enum TextPainterVerAlign : uint8_t { tpfVerBottom, tpfVerCenter, tpfVerTop };
enum TShapeGeometryType : uint8_t { gtUnknown, gtArea, gtLine, gtPoint };
enum TShapeKind : uint8_t { skUnknown, skMainShape, skPartShape, skDecor };

// Horizontal justification of a text or a column.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Scale range in which a layer or painter is drawn.
struct TVisibleRange {
  double MinScale = 0;
  double MaxScale = 0;
};

// How the host creates a shape of a style. The stored form is this record's 8 bytes in field order.
struct TCreateAttrs {
  TCommandType LineType = ctLineTo;
  TCommandType ClosingType = ctMoveTo;
  bool Ortho = false;
  bool ClosingOrtho = false;
  int16_t MaxPointCount = 0;
  int16_t MinPointCount = 1;

  // A line of straight edges, no closing edge, no orthogonal drawing, at least one point and no maximum.
  void Init() { *this = TCreateAttrs(); }
};
static_assert(sizeof(TCreateAttrs) == 8 && offsetof(TCreateAttrs, MaxPointCount) == 4);

// Alignment and word wrap of a grid cell's text.
struct TGridTextFormat {
  TGridTextFormatHorAlign HorAlign = gtfHorLeft;
  TGridTextFormatVerAlign VerAlign = gtfVerBottom;
  bool WordBreak = false;
};

// Texts of the enumerations in the XML and BSON forms, indexed by ordinal; read ignoring case.
extern const std::array<const char*, 3> HorAlignNames;     // TextPainterHorAlign
extern const std::array<const char*, 3> VerAlignNames;     // TextPainterVerAlign
extern const std::array<const char*, 9> PaintMethodNames;  // TPicturePaintMethod

// A local object id text held as a short string of at most 12 characters.
class TID {
public:
  static constexpr size_t kMaxLength = 12;

  TID() = default;
  const std::string& Text() const { return FText; }
  bool IsEmpty() const { return FText.empty(); }
  bool operator==(const TID&) const = default;

private:
  friend TID StrToTID(std::string_view aText);
  std::string FText;
};

// The first 12 characters of aText; a longer text is cut silently.
TID StrToTID(std::string_view aText);
inline std::string TIDToStr(const TID& anID) { return anID.Text(); }
// The strict id parse of the text; raises "Invalid identifier: [...]" for a malformed one.
TBinId TIDToBinId(const TID& anID);

// The reserved key fields: "ID" keys one-to-one rows, "SIMID" links one-to-many rows (ignoring case).
bool IsIDFieldName(std::string_view aName);
bool IsSIMIDFieldName(std::string_view aName);
bool IsKeyFieldName(std::string_view aName);
bool IsUserFieldName(std::string_view aName);
