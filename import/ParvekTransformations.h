#pragma once
// The coordinate transformation of an import run (affine, by coordinate systems, or per cadastral
// district) and the writing of transformed contours into host contours.

#include <memory>
#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "Libraries/QelLib/geometry/Geometry.h"

class IKorvanContour;
class IKorvanContourPart;
class TContour;
class TContourPart;
class TContourTransformer;
class TCoordinateSystemCatalog;
class TCsDataList;

// A vertex that the transformation took to coordinates that are not finite numbers.
QEL_DECLARE_EXCEPTION(ETransformedVertexNotFinite, EGeometryException);

// Base of the run's transformations; a plain object owned by its creator.
class TParvekTransformation {
public:
  TParvekTransformation() = default;
  virtual ~TParvekTransformation() = default;
  TParvekTransformation(const TParvekTransformation&) = delete;
  TParvekTransformation& operator=(const TParvekTransformation&) = delete;

  virtual TDPoint Transform(const TDPoint& aPoint) = 0;
  virtual TDRect Transform(const TDRect& aBounds) = 0;
  // Clears LastError, then appends (or, unless anIsAddToExistsContour, first clears and writes) one
  // host part per part of aContour. LastError then tells the contour's first failure: the vertex that
  // failed first is the one to look at.
  virtual void GeometryContourToKorvanContour(const TContour& aContour, IKorvanContour& anKorvanContour,
                                              bool aChangeCoordinatesXY, bool anIsAddToExistsContour);
  // Writes the part's closed flag and its vertices, each transformed, then swapped when asked; the
  // convexities are kept. A vertex that fails is written untransformed and its message kept; one whose
  // transformed coordinates are not finite (finite ones that overflowed) raises
  // ETransformedVertexNotFinite before it is written.
  virtual void GeometryContourPartToKorvanContourPart(const TContourPart& aPart, IKorvanContourPart& anKorvanPart,
                                                      bool aChangeCoordinatesXY);

  bool HasErrors() const { return !FLastError.empty(); }
  const std::string& LastError() const { return FLastError; }

protected:
  std::string FLastError;

private:
  // The first failure of the contour being written.
  std::string FFirstError;
};

// Through an affine coordinate space; never fails.
class TAffineTransformation : public TParvekTransformation {
public:
  // The identity until Initialize.
  TAffineTransformation();
  void Initialize(const TCoordSpace& aCoordSpace) { FCoordSpace = aCoordSpace; }
  TDPoint Transform(const TDPoint& aPoint) override;
  TDRect Transform(const TDRect& aBounds) override;
  const TCoordSpace& CoordSpace() const { return FCoordSpace; }

private:
  TCoordSpace FCoordSpace{};
};

// From a source coordinate system to the target through the catalog. Point and rectangle failures are
// kept in LastError, never raised.
class TCsTransformation : public TParvekTransformation {
public:
  TCsTransformation();
  ~TCsTransformation() override;

  // Raises ECoordinateSystemTransformerError when the catalog cannot make the transformation.
  void Initialize(TCoordinateSystemCatalog& aCoordinateSystemCatalog, const TCoordinateReferenceDef& aSourceCoordinateReferences,
                  const TCoordinateReferenceDef& aTargetCoordinateReferences);
  TDPoint Transform(const TDPoint& aPoint) override;
  TDRect Transform(const TDRect& aBounds) override;

  // Created on first use, with both domain modes dmWarn.
  TContourTransformer& Transformer();

protected:
  // The transformer, which Initialize must have prepared.
  TContourTransformer& InitializedTransformer();
  // Keeps the failure's message in LastError, or aText when it has none.
  void KeepFailure(const TFunctionResult& aResult, std::string aText);

private:
  std::unique_ptr<TContourTransformer> FTransformer;
  bool FInitialized = false;
};

// Per cadastral district: the source system is the one of the table row for the current cadastral
// number, or the default source when no row matches.
class TCustomTransformation : public TCsTransformation {
public:
  // Forgets itself in the rows it prepared, which outlive it.
  ~TCustomTransformation() override;

  // Keeps the table and the catalog (neither owned) and prepares the default source.
  void Initialize(TCsDataList* aCsDatas, TCoordinateSystemCatalog& aCoordinateSystemCatalog,
                  const TCoordinateReferenceDef& aSourceCoordinateReferences,
                  const TCoordinateReferenceDef& aTargetCoordinateReferences);
  // Prepares the transformer for CurCadNum when it holds another system (a failure raises
  // ECoordinateSystemTransformerError), then transforms.
  TDPoint Transform(const TDPoint& aPoint) override;
  using TCsTransformation::Transform;

  TCsDataList* CsDatas() const { return FCsDatas; }
  const std::string& CurCadNum() const { return FCurCadNum; }
  void SetCurCadNum(std::string aValue) { FCurCadNum = std::move(aValue); }

private:
  void ChooseTransformer();

  TCsDataList* FCsDatas = nullptr;
  std::string FCurCadNum;
  TCoordinateSystemCatalog* FCoordinateSystemCatalog = nullptr;
  TCoordinateReferenceDef FSourceCoordinateReferences;
  TCoordinateReferenceDef FTargetCoordinateReferences;
  // False after a preparation failed, so the next use prepares (and fails) again instead of passing
  // points through untransformed.
  bool FPrepared = false;
};
