/*
 * Implements the run's transformations and the writing of transformed contours into host contours.
 * The base walks each part of a geometry contour, passes every vertex through the virtual
 * Transform and keeps the first failure message of the contour. The affine variant maps through a
 * coordinate space. The coordinate-system variant goes through a lazily created contour
 * transformer that Initialize must prepare first. The per-district variant re-prepares that
 * transformer whenever the current cadastral number's row names a system with another caption.
 */
#include "import/ParvekTransformations.h"

#include <cmath>

#include "Libraries/CoordinateSystems/ContourTransformers.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "import/CsDataList.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"

// ---- TParvekTransformation ----

void TParvekTransformation::GeometryContourToKorvanContour(const TContour& aContour, IKorvanContour& anKorvanContour,
                                                           bool aChangeCoordinatesXY, bool anIsAddToExistsContour) {
  // Both messages are cleared so that a failure left from an earlier contour is not taken for this
  // contour's first.
  FLastError.clear();
  FFirstError.clear();
  if (!anIsAddToExistsContour) anKorvanContour.Clear();
  for (int32_t i = 0; i < aContour.Count(); ++i) {
    TRef<IKorvanContourPart> part = anKorvanContour.AddPart(-1);
    GeometryContourPartToKorvanContourPart(*aContour.Items(i), *part, aChangeCoordinatesXY);
  }
  // Transform overwrites LastError at each failing vertex, so after vertices 2 and 5 fail it names
  // vertex 5; this puts vertex 2's message back.
  if (!FFirstError.empty()) FLastError = std::move(FFirstError);
}

void TParvekTransformation::GeometryContourPartToKorvanContourPart(const TContourPart& aPart,
                                                                   IKorvanContourPart& anKorvanPart,
                                                                   bool aChangeCoordinatesXY) {
  anKorvanPart.Clear();
  anKorvanPart.SetClosed(aPart.Closed() ? KorvanTrue : KorvanFalse);
  for (int32_t i = 0; i < aPart.VertexCount(); ++i) {
    const TDVertex v = aPart.Vertex(i);
    TDPoint p = Transform(TDPoint{v.X, v.Y});
    // A successful Transform does not clear LastError, so HasErrors stays true after the first
    // failure; the empty check keeps only that first message.
    if (FFirstError.empty() && HasErrors()) FFirstError = FLastError;
    // Catches both NaN and infinity, and the message gives the source and the transformed
    // coordinates.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y))
      throw ETransformedVertexNotFinite(Format("Вершина фигуры X %g, Y %g после преобразования задана не конечными "
                                               "числами: X %g, Y %g",
                                               {v.X, v.Y, p.X, p.Y}));
    // The swap comes after the check, so the error message shows X and Y in the transformation's
    // own order.
    if (aChangeCoordinatesXY) p = TDPoint{p.Y, p.X};
    anKorvanPart.AddVertex(-1, p.X, p.Y, v.Convexity);
  }
}

// ---- TAffineTransformation ----

TAffineTransformation::TAffineTransformation() { CoordSpaceInit(FCoordSpace); }

// Never writes LastError, so an affine run keeps whatever message was there before.
TDPoint TAffineTransformation::Transform(const TDPoint& aPoint) { return CoordSpaceTransformPoint(FCoordSpace, aPoint); }

TDRect TAffineTransformation::Transform(const TDRect& aBounds) { return CoordSpaceTransformRect(FCoordSpace, aBounds); }

// ---- TCsTransformation ----

TCsTransformation::TCsTransformation() = default;

TCsTransformation::~TCsTransformation() = default;

TContourTransformer& TCsTransformation::Transformer() {
  // Built on first use with warnings for points outside either domain.
  if (!FTransformer) {
    FTransformer = std::make_unique<TContourTransformer>();
    FTransformer->SetSourceDomainMode(dmWarn);
    FTransformer->SetTargetDomainMode(dmWarn);
  }
  return *FTransformer;
}

TContourTransformer& TCsTransformation::InitializedTransformer() {
  // Any Transform before a successful Initialize stops at this assertion.
  QEL_ASSERT(FInitialized, "The coordinate transformation is not initialized");
  return Transformer();
}

void TCsTransformation::Initialize(TCoordinateSystemCatalog& aCoordinateSystemCatalog,
                                   const TCoordinateReferenceDef& aSourceCoordinateReferences,
                                   const TCoordinateReferenceDef& aTargetCoordinateReferences) {
  // Reset first so that, when Initialize raises, later transforms hit the assertion instead of a
  // half-prepared transformer.
  FInitialized = false;
  Transformer().Initialize(aCoordinateSystemCatalog, aSourceCoordinateReferences, aTargetCoordinateReferences);
  FInitialized = true;
}

TDPoint TCsTransformation::Transform(const TDPoint& aPoint) {
  TDPoint p = aPoint;
  const TFunctionResult result = InitializedTransformer().TryTransform(p);
  if (result.Fail())
    KeepFailure(result, Format("Не удается трансформировать точку (%s, %s)",
                               {FloatToStrInv(aPoint.X), FloatToStrInv(aPoint.Y)}));
  return p;
}

TDRect TCsTransformation::Transform(const TDRect& aBounds) {
  TDRect r = aBounds;
  const TFunctionResult result = InitializedTransformer().TryTransform(r);
  if (result.Fail())
    KeepFailure(result, Format("Не удается трансформировать прямоугольник (%s, %s, %s, %s)",
                               {FloatToStrInv(aBounds.X1), FloatToStrInv(aBounds.Y1),
                                FloatToStrInv(aBounds.X2), FloatToStrInv(aBounds.Y2)}));
  return r;
}

void TCsTransformation::KeepFailure(const TFunctionResult& aResult, std::string aText) {
  // The failure names what failed, followed by the library's reason where it gave one (a chain of
  // transformations fails without a message).
  FLastError = aResult.FMessage.empty() ? std::move(aText) : aText + ": " + aResult.FMessage;
}

// ---- TCustomTransformation ----

TCustomTransformation::~TCustomTransformation() {
  // Without a table, no row was ever given this transformer.
  if (!FCsDatas) return;
  // Only rows still pointing at this object's transformer are cleared; a row that points elsewhere
  // keeps its own.
  for (TCsData* row : *FCsDatas)
    if (row->Transformer() == &Transformer()) row->SetTransformer(nullptr);
}

void TCustomTransformation::Initialize(TCsDataList* aCsDatas, TCoordinateSystemCatalog& aCoordinateSystemCatalog,
                                       const TCoordinateReferenceDef& aSourceCoordinateReferences,
                                       const TCoordinateReferenceDef& aTargetCoordinateReferences) {
  FCsDatas = aCsDatas;
  FCoordinateSystemCatalog = &aCoordinateSystemCatalog;
  FSourceCoordinateReferences = aSourceCoordinateReferences;
  FTargetCoordinateReferences = aTargetCoordinateReferences;
  // Kept false while the base prepares the default source, so a raise there makes the next
  // ChooseTransformer prepare again.
  FPrepared = false;
  TCsTransformation::Initialize(aCoordinateSystemCatalog, aSourceCoordinateReferences, aTargetCoordinateReferences);
  FPrepared = true;
}

void TCustomTransformation::ChooseTransformer() {
  TContourTransformer& transformer = InitializedTransformer();
  // With no table, every number uses the default source.
  TCsData* row = FCsDatas ? FCsDatas->Find(FCurCadNum) : nullptr;
  // A number without a row goes back to the default source rather than keeping the last row's system.
  const TCoordinateReferenceDef& source = row ? row->CsDescription() : FSourceCoordinateReferences;
  // Systems are told apart by caption, so rows of the same system share one preparation.
  if (!FPrepared || !SameTextAscii(transformer.SourceCs().FCaption, source.FCaption)) {
    FPrepared = false;
    // When this raises, FPrepared stays false and the next point retries the preparation.
    transformer.Initialize(*FCoordinateSystemCatalog, source, FTargetCoordinateReferences);
    FPrepared = true;
  }
  // Each row used gets the shared transformer, and the destructor later clears exactly these rows.
  if (row) row->SetTransformer(&transformer);
}

TDPoint TCustomTransformation::Transform(const TDPoint& aPoint) {
  // Runs for every point; while the caption stays the same it costs only a lookup and a
  // comparison. The rectangle overload skips this step and uses the source prepared last.
  ChooseTransformer();
  return TCsTransformation::Transform(aPoint);
}
