#pragma once
// State of the bridge library: the last error, the handles of coordinate systems and transformers,
// the texts handed out, and the guard that keeps every failure inside the library.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gdal_bridge/KorvanGdal.h"

class OGRSpatialReference;
class OGRCoordinateTransformation;

namespace KorvanGdal {

// A failure inside the library; the export's guard turns it into the last error.
class EBridgeError : public std::exception {
public:
  EBridgeError(int aCode, std::string aMessage) : FCode(aCode), FMessage(std::move(aMessage)) {}
  int Code() const noexcept { return FCode; }
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  int FCode;
  std::string FMessage;
};

[[noreturn]] void Fail(int aCode, std::string aMessage);
// aText followed by GDAL's last message as GDAL gives it, marked as GDAL's (or as PROJ's, where GDAL passes
// one of PROJ's on), when GDAL left one: "... (сообщение PROJ: ...)".
std::string WithGdalMessage(std::string aText);
// The content of a text GDAL allocated, which is freed.
std::string TakeGdalText(char* aText);

// Runs aBody with the module locked, the last error cleared and GDAL's messages kept from stderr.
// Answers 1 when the body returns, 0 with the last error set when it throws.
template <class TBody> KgBool Guard(TBody&& aBody);

// The last error of the calling thread as {"Code": n, "Message": "..."}; empty when there is none.
std::string LastErrorJson();

// A coordinate system made inside the library, with the format and text it was made from.
struct TCoordinateSystemObject {
  TCoordinateSystemObject();
  ~TCoordinateSystemObject();
  std::unique_ptr<OGRSpatialReference> Srs;
  std::string Format;
  std::string Parameters;
};

struct TTransformationDeleter {
  void operator()(OGRCoordinateTransformation* aTransformation) const;
};
using TTransformationPtr = std::unique_ptr<OGRCoordinateTransformation, TTransformationDeleter>;

struct TSpatialReferenceDeleter {
  void operator()(OGRSpatialReference* aSrs) const;
};
using TSpatialReferencePtr = std::unique_ptr<OGRSpatialReference, TSpatialReferenceDeleter>;

// A rectangle of a system's own coordinates. Of a geographic system's longitudes, with Turn the units of
// a whole turn: the rectangle runs east from X1 to X2, across the antimeridian when X2 < X1.
struct TAreaOfUse {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  double Turn = 0;
};

// PROJ's own object of a transformer's forward transformation, of which the check asks the operation that
// took a point (GdalBridgeCoordinateSystems.cpp).
struct TProjTransformation;
struct TProjTransformationDeleter {
  void operator()(TProjTransformation* aTransformation) const;
};

// A transformer and its inverse (nil when the transformation has none), which checks the points it
// transforms from outside the source's area of use and answers inverse bounds.
struct TTransformerObject {
  TTransformationPtr Forward;
  TTransformationPtr Inverse;
  bool TargetIsGeographic = false;
  bool SourceIsGeographic = false;
  // The source's unit: radians for a geographic source, metres otherwise.
  double SourceUnit = 1;
  // The source's area of use in its own coordinates, when it has one.
  bool SourceAreaKnown = false;
  TAreaOfUse SourceArea;
  // The areas of use, in degrees, of PROJ's operations between the systems (its ballpark one left out),
  // where the tolerance is measured besides over the globe.
  std::vector<TAreaOfUse> OperationAreas;
  // The geographic systems of the source and the target, of which the tolerance of the check is measured
  // when a point first needs it; the tolerance in metres, negative until then.
  TSpatialReferencePtr SourceGeographic;
  TSpatialReferencePtr TargetGeographic;
  double RoundTripTolerance = -1;
  // Made when a point first needs it; nil until then, and when PROJ cannot make it.
  std::unique_ptr<TProjTransformation, TProjTransformationDeleter> Proj;
  bool ProjTried = false;
};

// The library's one module object.
class TBridgeModule {
public:
  std::mutex& Lock() { return FLock; }

  void Initialize(const char* aParameters);
  void Finalize();
  void CheckInitialized() const;

  KgHandle AddCoordinateSystem(std::unique_ptr<TCoordinateSystemObject> anObject);
  TCoordinateSystemObject& CoordinateSystem(KgHandle aHandle);
  void DestroyCoordinateSystem(KgHandle aHandle);

  KgHandle AddTransformer(std::unique_ptr<TTransformerObject> anObject);
  TTransformerObject& Transformer(KgHandle aHandle);
  void DestroyTransformer(KgHandle aHandle);

  // A copy of aText owned by the library until DestroyText.
  char* NewText(const std::string& aText);
  void DestroyText(char* aText);

private:
  std::mutex FLock;
  int FInitCount = 0;
  // One counter for both kinds, so that a handle of one kind is never taken for the other.
  KgHandle FNextHandle = 1;
  std::map<KgHandle, std::unique_ptr<TCoordinateSystemObject>> FCoordinateSystems;
  std::map<KgHandle, std::unique_ptr<TTransformerObject>> FTransformers;
  std::unordered_set<char*> FTexts;
};

TBridgeModule& Module();

void SetLastError(int aCode, std::string aMessage);
void ClearLastError();

// Quiets GDAL's error output for the scope and resets its last message.
class TGdalErrorScope {
public:
  TGdalErrorScope();
  ~TGdalErrorScope();
  TGdalErrorScope(const TGdalErrorScope&) = delete;
  TGdalErrorScope& operator=(const TGdalErrorScope&) = delete;
};

template <class TBody> KgBool Guard(TBody&& aBody) {
  try {
    std::lock_guard<std::mutex> lock(Module().Lock());
    ClearLastError();
    TGdalErrorScope gdalErrors;
    aBody();
    return 1;
  } catch (const EBridgeError& e) {
    SetLastError(e.Code() != kgeNone ? e.Code() : kgeInternal, e.Message());
  } catch (const std::bad_alloc&) {
    SetLastError(kgeInternal, "Недостаточно памяти");
  } catch (const std::exception& e) {
    SetLastError(kgeInternal, std::string("Внутренняя ошибка: ") + e.what());
  } catch (...) {
    SetLastError(kgeInternal, "Внутренняя ошибка");
  }
  return 0;
}

} // namespace KorvanGdal
