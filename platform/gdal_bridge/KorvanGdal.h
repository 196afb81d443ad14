#pragma once
/* Export table of the GDAL bridge library libKorvanGdal.so: C linkage, handles as pointer-sized
   integers (0 = none), Booleans as one byte (non-zero = success), texts UTF-8. Every text the library
   hands out belongs to it and goes back through DestroyData. After a call that answers false,
   GetLastError gives {"Code": n, "Message": "..."}. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* File name of the library in the host's "GDAL" folder. */
#define KORVANGDAL_FILE_NAME "libKorvanGdal.so"

typedef uintptr_t KgHandle;
typedef uint8_t KgBool;

/* Same memory layout as the client's TCSPoint and TCSRect. */
typedef struct KgPoint {
  double X, Y, Z;
} KgPoint;

typedef struct KgRect {
  KgPoint P1, P2;
} KgRect;

/* Error codes of the real bridge library. */
enum {
  kgeNone = 0,
  kgeNotInitialized = 1,
  kgeInvalidArgument = 2,
  kgeInvalidHandle = 3,
  kgeUnsupportedFormat = 4,
  kgeInvalidDefinition = 5,
  kgeTransformFailed = 6,
  kgeFileRefused = 7,
  kgeInternal = 8
};

/* The exports themselves are declared for libraries that implement them; clients bind them at run
   time through the pointer types below. */
#if defined(KORVANGDAL_BUILD)
#define KORVANGDAL_API __attribute__((visibility("default")))

KORVANGDAL_API KgBool InitializeModule(const char* aParameters);
KORVANGDAL_API KgBool FinalizeModule(void);
KORVANGDAL_API char* GetLastError(void);
KORVANGDAL_API KgBool DestroyData(char* aData);
KORVANGDAL_API KgBool CreateCoordinateSystem(const char* aCaption, const char* aFormat, const char* aParams,
                                             KgHandle* aHandle);
KORVANGDAL_API KgBool DestroyCoordinateSystem(KgHandle aHandle);
KORVANGDAL_API KgBool GetCoordinateSystemInfo(KgHandle aHandle, char** aCSInfo);
KORVANGDAL_API KgBool IsCoordinateSystemSame(KgHandle aLeft, KgHandle aRight, KgBool* aResult);
KORVANGDAL_API KgBool CreateCoordinateTransformer(KgHandle aSource, KgHandle aDest, const char* aParams,
                                                  KgHandle* aTransformHandle);
KORVANGDAL_API KgBool DestroyCoordinateTransformer(KgHandle aHandle);
KORVANGDAL_API KgBool TransformPoint(KgHandle aTransformHandle, double* aX, double* aY, double* aZ);
KORVANGDAL_API KgBool TransformPoints(KgHandle aTransformHandle, int32_t aPointsCount, KgPoint* aPoints,
                                      KgBool* aSuccess);
KORVANGDAL_API KgBool TransformBounds(KgHandle aTransformHandle, KgRect* aRect);
KORVANGDAL_API KgBool InverseTransformBounds(KgHandle aTransformHandle, KgRect* aRect);
KORVANGDAL_API KgBool GetPredefinedCoordinateSystems(char** aPredefinedCoordinateSystemList);
KORVANGDAL_API KgBool GetSupportedCoordinateSystemFormats(char** aFormat);
/* Optional exports. */
KORVANGDAL_API KgBool GetGeofileInfo(const char* aFileName, char** aInfo);
KORVANGDAL_API KgBool ExportCoordinateSystemTo(KgHandle aHandle, const char* aFormat, char** aCSInfo);
#endif

/* Pointer types for binding the exports at run time. */
typedef KgBool (*KgInitializeModuleFunc)(const char*);
typedef KgBool (*KgFinalizeModuleFunc)(void);
typedef char* (*KgGetLastErrorFunc)(void);
typedef KgBool (*KgDestroyDataFunc)(char*);
typedef KgBool (*KgCreateCoordinateSystemFunc)(const char*, const char*, const char*, KgHandle*);
typedef KgBool (*KgDestroyCoordinateSystemFunc)(KgHandle);
typedef KgBool (*KgGetCoordinateSystemInfoFunc)(KgHandle, char**);
typedef KgBool (*KgIsCoordinateSystemSameFunc)(KgHandle, KgHandle, KgBool*);
typedef KgBool (*KgCreateCoordinateTransformerFunc)(KgHandle, KgHandle, const char*, KgHandle*);
typedef KgBool (*KgDestroyCoordinateTransformerFunc)(KgHandle);
typedef KgBool (*KgTransformPointFunc)(KgHandle, double*, double*, double*);
typedef KgBool (*KgTransformPointsFunc)(KgHandle, int32_t, KgPoint*, KgBool*);
typedef KgBool (*KgTransformBoundsFunc)(KgHandle, KgRect*);
typedef KgBool (*KgGetPredefinedCoordinateSystemsFunc)(char**);
typedef KgBool (*KgGetSupportedCoordinateSystemFormatsFunc)(char**);
typedef KgBool (*KgGetGeofileInfoFunc)(const char*, char**);
typedef KgBool (*KgExportCoordinateSystemToFunc)(KgHandle, const char*, char**);

#ifdef __cplusplus
}
#endif
