#pragma once
// Binding of a coordinate-system bridge library loaded at run time (dlopen) through its export table.

#include <cstdint>
#include <memory>
#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "platform/gdal_bridge/KorvanGdal.h"

struct TGeoFileInfo;

// The bridge library's last error.
struct TCoordinateSystemError {
  int32_t Code = 0;
  std::string Message;
};

// One bridge library: loaded, bound and initialised by Initialize, finalised and unloaded by Finalize
// (also when the object is disposed of or destroyed). References and transformations made inside it
// hold this object, so the library outlives every handle made in it. Texts cross as UTF-8; every text
// the library hands out goes back to its DestroyData.
class TCoordinateSystemLibrary : public TRefObject {
public:
  explicit TCoordinateSystemLibrary(std::string aFileName);

  const std::string& FileName() const { return FFileName; }
  bool Active() const { return FHandle != nullptr; }

  // Inherited step, then Finalize.
  void ReleaseReferences() override;

  // Nothing when active; else loads the file, binds the exports and calls InitializeModule. Loading
  // and initialisation failures raise, and leave the library unloaded.
  void Initialize(const std::string& aParameters);
  // When active: FinalizeModule, then unload.
  void Finalize();

  TCoordinateSystemError GetLastError();
  // Raises ECoordinateSystemError with the last error's message (empty when the library gave a code
  // without one); a failure the library left without a code or a message raises a general message
  // instead of passing for success.
  [[noreturn]] void RaiseLastError();

  bool TryCreateCoordinateSystem(const std::string& aFormat, const std::string& aParameters, KgHandle& aHandle);
  // False without calling when the library is not active or the handle is 0.
  bool DestroyCoordinateSystem(KgHandle aHandle);
  bool DestroyCoordinateTransformer(KgHandle aHandle);
  // The system's def as the library reports it.
  bool TryGetCoordinateSystemDef(KgHandle aHandle, TCoordinateReferenceDef& aDef);
  TCoordinateReferenceDef GetCoordinateSystemDef(KgHandle aHandle);
  bool IsCoordinateSystemSame(KgHandle aHandle1, KgHandle aHandle2);
  bool TryCreateCoordinateTransformer(KgHandle aSource, KgHandle aDestination, const std::string& aParameters,
                                      KgHandle& aHandle);
  bool TryTransformPoint(KgHandle aTransformHandle, TCSPoint& aPoint);
  // aSuccess holds one byte per point.
  bool TryTransformPoints(KgHandle aTransformHandle, TCSPoint* aPoints, uint8_t* aSuccess, int32_t aPointsCount);
  bool TryTransformRect(KgHandle aTransformHandle, TCSRect& aRect);
  bool TryInverseTransformRect(KgHandle aTransformHandle, TCSRect& aRect);
  // Clears the list; a JSON null leaves it empty, an array fills it.
  bool TryLoadCoordinateSystems(TCoordinateReferenceList& aCoordinateSystems);
  // Clears the list; the text must be a JSON array of {"Name", "Caption", "Description"}.
  bool TryLoadCoordinateSystemFormats(TCoordinateReferenceFormatList& aCoordinateSystemFormats);
  bool CanGetGeofileInfo() const { return FGetGeofileInfo != nullptr; }
  // True when the library answered; aGeoInfo.IsError tells whether the answer is usable.
  bool TryGetGeofileInfo(const std::string& aFileName, TGeoFileInfo& aGeoInfo);
  // Format and the returned description text; raises when the library has no such export.
  bool TryExportCoordinateSystemTo(KgHandle aHandle, const std::string& aFormat, TCoordinateReferenceDef& aDef);

protected:
  ~TCoordinateSystemLibrary() override;

private:
  struct TModuleCloser {
    void operator()(void* aModule) const;
  };

  void LoadAndBind();
  void Unload();
  void CheckActive() const;
  // Bounds in place through the forward or the inverse export; unchanged on failure.
  bool TryBounds(KgTransformBoundsFunc aFunc, KgHandle aTransformHandle, TCSRect& aRect);
  template <class TFunc> void Bind(TFunc& aFunc, const char* aName, bool aRequired);

  std::string FFileName;
  std::unique_ptr<void, TModuleCloser> FHandle;
  KgInitializeModuleFunc FInitializeModule = nullptr;
  KgFinalizeModuleFunc FFinalizeModule = nullptr;
  KgGetLastErrorFunc FGetLastError = nullptr;
  KgCreateCoordinateSystemFunc FCreateCoordinateSystem = nullptr;
  KgDestroyCoordinateSystemFunc FDestroyCoordinateSystem = nullptr;
  KgGetCoordinateSystemInfoFunc FGetCoordinateSystemInfo = nullptr;
  KgExportCoordinateSystemToFunc FExportCoordinateSystemTo = nullptr;
  KgIsCoordinateSystemSameFunc FIsCoordinateSystemSame = nullptr;
  KgCreateCoordinateTransformerFunc FCreateCoordinateTransformer = nullptr;
  KgDestroyCoordinateTransformerFunc FDestroyCoordinateTransformer = nullptr;
  KgTransformPointsFunc FTransformPoints = nullptr;
  KgTransformPointFunc FTransformPoint = nullptr;
  KgTransformBoundsFunc FTransformRect = nullptr;
  KgTransformBoundsFunc FInverseTransformRect = nullptr;
  KgGetPredefinedCoordinateSystemsFunc FGetPredefinedCoordinateSystems = nullptr;
  KgGetSupportedCoordinateSystemFormatsFunc FGetSupportedFormats = nullptr;
  KgGetGeofileInfoFunc FGetGeofileInfo = nullptr;
  KgDestroyDataFunc FDestroyData = nullptr;
};
