// The exports of the bridge library. Each runs inside Guard: nothing is thrown across the boundary,
// and a failure answers 0 with the last error set.

#include "platform/gdal_bridge/KorvanGdal.h"

#include "platform/gdal_bridge/GdalBridgeCoordinateSystems.h"
#include "platform/gdal_bridge/GdalBridgeGeoFiles.h"
#include "platform/gdal_bridge/GdalBridgeModule.h"

using namespace KorvanGdal;

namespace {

// Reports kgeInvalidArgument through Fail when no place for the result was passed. Each export
// calls it before CheckInitialized, so a null output pointer is reported even while the module is
// not initialized.
template <class T> void CheckOut(T* aPointer) {
  if (!aPointer) Fail(kgeInvalidArgument, "Не передан указатель для результата");
}

// Hands a copy of aText out through aResult; the export cleared it on entry, so a failure leaves none.
void HandOut(char** aResult, const std::string& aText) { *aResult = Module().NewText(aText); }

} // namespace

extern "C" {

KgBool InitializeModule(const char* aParameters) {
  return Guard([&] { Module().Initialize(aParameters); });
}

KgBool FinalizeModule(void) {
  return Guard([&] { Module().Finalize(); });
}

// Uses its own try/catch instead of Guard, so it answers a text or null rather than a Boolean.
// Null also means no error is recorded (empty text).
char* GetLastError(void) {
  try {
    const std::string text = LastErrorJson();
    if (text.empty()) return nullptr;
    // The copy is made under the module lock, which DestroyData also takes when the client gives
    // the text back.
    std::lock_guard<std::mutex> lock(Module().Lock());
    return Module().NewText(text);
  } catch (...) {
    return nullptr;
  }
}

KgBool DestroyData(char* aData) {
  // Does not touch the last error: clients give texts back while they read an error.
  try {
    std::lock_guard<std::mutex> lock(Module().Lock());
    // A null pointer answers 0 without recording an error.
    if (!aData) return 0;
    Module().DestroyText(aData);
    return 1;
  } catch (...) {
    return 0;
  }
}

KgBool CreateCoordinateSystem(const char* aCaption, const char* aFormat, const char* aParams, KgHandle* aHandle) {
  (void)aCaption; // the caption is the library's own (GetCoordinateSystemInfo)
  // The output is cleared before Guard runs, so any failure leaves 0 in it. A null aHandle is left
  // to CheckOut.
  if (aHandle) *aHandle = 0;
  return Guard([&] {
    CheckOut(aHandle);
    Module().CheckInitialized();
    *aHandle = Module().AddCoordinateSystem(MakeCoordinateSystem(aFormat, aParams));
  });
}

KgBool DestroyCoordinateSystem(KgHandle aHandle) {
  return Guard([&] {
    Module().CheckInitialized();
    Module().DestroyCoordinateSystem(aHandle);
  });
}

KgBool GetCoordinateSystemInfo(KgHandle aHandle, char** aCSInfo) {
  if (aCSInfo) *aCSInfo = nullptr;
  return Guard([&] {
    CheckOut(aCSInfo);
    Module().CheckInitialized();
    HandOut(aCSInfo, CoordinateSystemInfoJson(Module().CoordinateSystem(aHandle)));
  });
}

KgBool IsCoordinateSystemSame(KgHandle aLeft, KgHandle aRight, KgBool* aResult) {
  if (aResult) *aResult = 0;
  return Guard([&] {
    CheckOut(aResult);
    Module().CheckInitialized();
    *aResult = IsSameCoordinateSystem(Module().CoordinateSystem(aLeft), Module().CoordinateSystem(aRight)) ? 1 : 0;
  });
}

KgBool CreateCoordinateTransformer(KgHandle aSource, KgHandle aDest, const char* aParams,
                                   KgHandle* aTransformHandle) {
  if (aTransformHandle) *aTransformHandle = 0;
  return Guard([&] {
    CheckOut(aTransformHandle);
    Module().CheckInitialized();
    // Only null or empty parameter text is accepted, and it is checked before either handle is
    // resolved.
    if (aParams && *aParams) Fail(kgeInvalidArgument, "Преобразование не принимает параметров");
    *aTransformHandle = Module().AddTransformer(
        MakeTransformer(Module().CoordinateSystem(aSource), Module().CoordinateSystem(aDest)));
  });
}

KgBool DestroyCoordinateTransformer(KgHandle aHandle) {
  return Guard([&] {
    Module().CheckInitialized();
    Module().DestroyTransformer(aHandle);
  });
}

KgBool TransformPoint(KgHandle aTransformHandle, double* aX, double* aY, double* aZ) {
  return Guard([&] {
    // The coordinates are updated in place. Unlike the other exports, missing coordinates are
    // reported before the initialization check.
    if (!aX || !aY || !aZ) Fail(kgeInvalidArgument, "Не переданы координаты");
    Module().CheckInitialized();
    TransformOnePoint(Module().Transformer(aTransformHandle), *aX, *aY, *aZ);
  });
}

KgBool TransformPoints(KgHandle aTransformHandle, int32_t aPointsCount, KgPoint* aPoints, KgBool* aSuccess) {
  return Guard([&] {
    Module().CheckInitialized();
    // The count and the two arrays are not checked here; TransformPointArray gets them as passed.
    TransformPointArray(Module().Transformer(aTransformHandle), aPointsCount, aPoints, aSuccess);
  });
}

KgBool TransformBounds(KgHandle aTransformHandle, KgRect* aRect) {
  return Guard([&] {
    CheckOut(aRect);
    Module().CheckInitialized();
    // false selects the forward direction; InverseTransformBounds passes true for the reverse.
    TransformRect(Module().Transformer(aTransformHandle), *aRect, false);
  });
}

KgBool InverseTransformBounds(KgHandle aTransformHandle, KgRect* aRect) {
  return Guard([&] {
    CheckOut(aRect);
    Module().CheckInitialized();
    TransformRect(Module().Transformer(aTransformHandle), *aRect, true);
  });
}

KgBool GetPredefinedCoordinateSystems(char** aPredefinedCoordinateSystemList) {
  if (aPredefinedCoordinateSystemList) *aPredefinedCoordinateSystemList = nullptr;
  return Guard([&] {
    CheckOut(aPredefinedCoordinateSystemList);
    Module().CheckInitialized();
    HandOut(aPredefinedCoordinateSystemList, PredefinedCoordinateSystemsJson());
  });
}

KgBool GetSupportedCoordinateSystemFormats(char** aFormat) {
  if (aFormat) *aFormat = nullptr;
  return Guard([&] {
    CheckOut(aFormat);
    Module().CheckInitialized();
    HandOut(aFormat, SupportedFormatsJson());
  });
}

KgBool GetGeofileInfo(const char* aFileName, char** aInfo) {
  if (aInfo) *aInfo = nullptr;
  return Guard([&] {
    CheckOut(aInfo);
    Module().CheckInitialized();
    // No handle is involved; the file name is passed to GeofileInfoJson as given.
    HandOut(aInfo, GeofileInfoJson(aFileName));
  });
}

KgBool ExportCoordinateSystemTo(KgHandle aHandle, const char* aFormat, char** aCSInfo) {
  if (aCSInfo) *aCSInfo = nullptr;
  return Guard([&] {
    CheckOut(aCSInfo);
    Module().CheckInitialized();
    // The format text is passed on as given; a failure there leaves aCSInfo null, as it was
    // cleared on entry.
    HandOut(aCSInfo, ExportCoordinateSystem(Module().CoordinateSystem(aHandle), aFormat));
  });
}

} // extern "C"
