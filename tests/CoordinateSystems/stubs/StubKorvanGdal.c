/* Stand-in bridge libraries with canned answers, one per variant:
   STUB_FULL               every export; systems of the format "STUB" (and "NODESC"), shifting transformers
   STUB_MISSING_EXPORT     without the required TransformBounds
   STUB_INIT_FAILS         InitializeModule fails with an error text
   STUB_FORMATS_NOT_ARRAY  the format list is an object
   STUB_CODE_ZERO          failures leave the error code 0; no optional exports
   Extra exports for the tests: StubCallLog, StubLiveTexts. */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/gdal_bridge/KorvanGdal.h"

/* Exports each stub symbol with default visibility so it can be looked up by name once the library
   is loaded. */
#define STUB_API __attribute__((visibility("default")))
#define MAX_OBJECTS 64
/* A handle is its slot index plus a base, so system handles run 1000 to 1063 and transformer
   handles 5000 to 5063; 0 falls in neither range and the two ranges never overlap. */
#define SYSTEM_BASE 1000
#define TRANSFORMER_BASE 5000

/* One slot of the system table; Parameters holds the creation text, cut at 255 characters. */
typedef struct {
  int Used;
  char Parameters[256];
} TStubSystem;

/* Static tables start zeroed, so every slot is free when the library is loaded. */
static TStubSystem gSystems[MAX_OBJECTS];
static int gTransformers[MAX_OBJECTS];
/* JSON text of the latest failure; successful calls never clear it, so it keeps describing the
   last failure. */
static char gLastError[512];
/* Grows by one "Name(arg);" or "Name;" entry per logged call; once it is full, further entries are
   cut off. */
static char gLog[16384];
/* Texts handed out by Text minus those returned through DestroyData; zero means every answer was
   released. */
static int gLiveTexts;

STUB_API const char* StubCallLog(void) { return gLog; }
STUB_API int StubLiveTexts(void) { return gLiveTexts; }

/* Appends at the current end of the log; a null argument picks the form without parentheses. */
static void Log(const char* aCall, const char* anArgument) {
  size_t used = strlen(gLog);
  snprintf(gLog + used, sizeof(gLog) - used, anArgument ? "%s(%s);" : "%s;", aCall, anArgument);
}

static char* Text(const char* aText) {
  char* text = (char*)malloc(strlen(aText) + 1);
  strcpy(text, aText);
  ++gLiveTexts;
  return text;
}

/* Records the error and returns 0, so exports can end with return Fail(...). Under STUB_CODE_ZERO
   the code and message are dropped and the record always says code 0. */
static KgBool Fail(int aCode, const char* aMessage) {
#ifdef STUB_CODE_ZERO
  (void)aCode;
  (void)aMessage;
  strcpy(gLastError, "{\"Code\":0}");
#else
  snprintf(gLastError, sizeof(gLastError), "{\"Code\":%d,\"Message\":\"%s\"}", aCode, aMessage);
#endif
  return 0;
}

/* Rejects handles outside the range and slots already freed, so a destroyed handle reads as
   unknown; handle 1005 maps to slot 5. */
static TStubSystem* FindSystem(KgHandle aHandle) {
  if (aHandle < SYSTEM_BASE || aHandle >= SYSTEM_BASE + MAX_OBJECTS) return NULL;
  TStubSystem* system = &gSystems[aHandle - SYSTEM_BASE];
  return system->Used ? system : NULL;
}

static int IsTransformer(KgHandle aHandle) {
  return aHandle >= TRANSFORMER_BASE && aHandle < TRANSFORMER_BASE + MAX_OBJECTS &&
         gTransformers[aHandle - TRANSFORMER_BASE];
}

STUB_API KgBool InitializeModule(const char* aParameters) {
  Log("InitializeModule", aParameters);
#ifdef STUB_INIT_FAILS
  return Fail(3, "Нет данных PROJ");
#else
  return 1;
#endif
}

STUB_API KgBool FinalizeModule(void) {
  Log("FinalizeModule", NULL);
  return 1;
}

/* Each call returns a new counted copy that must go back through DestroyData, or NULL while no
   failure has happened yet. */
STUB_API char* GetLastError(void) { return gLastError[0] ? Text(gLastError) : NULL; }

/* Null is refused without changing the count. */
STUB_API KgBool DestroyData(char* aData) {
  if (!aData) return 0;
  free(aData);
  --gLiveTexts;
  return 1;
}

/* Accepts only the formats STUB and NODESC and fails on the parameters "bad". The lowest free slot
   is taken, so the handle of a destroyed system is handed out again; the log records the caption. */
STUB_API KgBool CreateCoordinateSystem(const char* aCaption, const char* aFormat, const char* aParams,
                                       KgHandle* aHandle) {
  Log("CreateCoordinateSystem", aCaption);
  *aHandle = 0;
  if (strcmp(aFormat, "STUB") != 0 && strcmp(aFormat, "NODESC") != 0) return Fail(4, "Unsupported format");
  if (strcmp(aParams, "bad") == 0) return Fail(5, "Bad parameters");
  for (int i = 0; i < MAX_OBJECTS; ++i) {
    if (!gSystems[i].Used) {
      gSystems[i].Used = 1;
      snprintf(gSystems[i].Parameters, sizeof(gSystems[i].Parameters), "%s", aParams);
      *aHandle = SYSTEM_BASE + i;
      return 1;
    }
  }
  return Fail(8, "Too many systems");
}

/* A second destroy of the same handle fails with code 2 because the slot is already free. */
STUB_API KgBool DestroyCoordinateSystem(KgHandle aHandle) {
  Log("DestroyCoordinateSystem", NULL);
  TStubSystem* system = FindSystem(aHandle);
  if (!system) return Fail(2, "Unknown handle");
  system->Used = 0;
  return 1;
}

/* Parameters "badinfo" succeed with text that is not JSON, and "nomessage" fails with an empty
   message. Otherwise the JSON reports Format STUB even for a NODESC system; parameters "A" give
   Caption "Stub A". */
STUB_API KgBool GetCoordinateSystemInfo(KgHandle aHandle, char** aCSInfo) {
  *aCSInfo = NULL;
  TStubSystem* system = FindSystem(aHandle);
  if (!system) return Fail(2, "Unknown handle");
  if (strcmp(system->Parameters, "badinfo") == 0) {
    *aCSInfo = Text("not json");
    return 1;
  }
  if (strcmp(system->Parameters, "nomessage") == 0) return Fail(9, "");
  char info[1024];
  snprintf(info, sizeof(info),
           "{\"Type\":\"Projected\",\"Caption\":\"Stub %s\",\"Format\":\"STUB\",\"Parameters\":\"%s\","
           "\"BBox\":\"0 0 1000 1000\"}",
           system->Parameters, system->Parameters);
  *aCSInfo = Text(info);
  return 1;
}

/* Two systems are the same when their parameter texts match, whatever their format; on failure
   aResult is not written. */
STUB_API KgBool IsCoordinateSystemSame(KgHandle aLeft, KgHandle aRight, KgBool* aResult) {
  TStubSystem* left = FindSystem(aLeft);
  TStubSystem* right = FindSystem(aRight);
  if (!left || !right) return Fail(2, "Unknown handle");
  *aResult = strcmp(left->Parameters, right->Parameters) == 0;
  return 1;
}

/* Only a target with the parameters "unreachable" fails; the source's parameters and aParams
   matter only to the log. */
STUB_API KgBool CreateCoordinateTransformer(KgHandle aSource, KgHandle aDest, const char* aParams,
                                            KgHandle* aTransformHandle) {
  Log("CreateCoordinateTransformer", aParams);
  *aTransformHandle = 0;
  TStubSystem* source = FindSystem(aSource);
  TStubSystem* target = FindSystem(aDest);
  if (!source || !target) return Fail(2, "Unknown handle");
  if (strcmp(target->Parameters, "unreachable") == 0) return Fail(6, "No transformation");
  for (int i = 0; i < MAX_OBJECTS; ++i) {
    if (!gTransformers[i]) {
      gTransformers[i] = 1;
      *aTransformHandle = TRANSFORMER_BASE + i;
      return 1;
    }
  }
  return Fail(8, "Too many transformers");
}

STUB_API KgBool DestroyCoordinateTransformer(KgHandle aHandle) {
  Log("DestroyCoordinateTransformer", NULL);
  if (!IsTransformer(aHandle)) return Fail(2, "Unknown handle");
  gTransformers[aHandle - TRANSFORMER_BASE] = 0;
  return 1;
}

/* Shifts by (1000, 2000); negative X cannot be transformed. */
STUB_API KgBool TransformPoint(KgHandle aTransformHandle, double* aX, double* aY, double* aZ) {
  (void)aZ;
  if (!IsTransformer(aTransformHandle)) return Fail(2, "Unknown handle");
  *aX += 1000; /* changed before the check: the caller must not keep it */
  /* The test runs on the shifted value, so X below 1000 means the input was negative: -5 becomes
     995 and the call fails with Y unchanged. */
  if (*aX < 1000) return Fail(6, "Negative X");
  *aY += 2000;
  return 1;
}

/* A point with negative X is only flagged as failed while the call answers success; a NaN X fails the
   call after the points before it were moved. */
STUB_API KgBool TransformPoints(KgHandle aTransformHandle, int32_t aPointsCount, KgPoint* aPoints,
                                KgBool* aSuccess) {
  if (!IsTransformer(aTransformHandle)) return Fail(2, "Unknown handle");
  for (int32_t i = 0; i < aPointsCount; ++i) {
    /* Ends the whole call at once: earlier points stay moved and flagged, and later flags are not
       written. */
    if (isnan(aPoints[i].X)) return Fail(6, "NaN point");
    /* Zero counts as success; a failed point keeps its coordinates. */
    aSuccess[i] = aPoints[i].X >= 0;
    if (aSuccess[i]) {
      aPoints[i].X += 1000;
      aPoints[i].Y += 2000;
    }
  }
  return 1;
}

/* Forward and inverse share this with sign +1 or -1. Only P1 is checked, before the shift, so a
   negative P2 passes: forward turns {0,0,10,10} into {1000,2000,1010,2010}, and the inverse of
   that gives back the input. */
static KgBool ShiftBounds(KgHandle aTransformHandle, KgRect* aRect, double aSign) {
  if (!IsTransformer(aTransformHandle)) return Fail(2, "Unknown handle");
  if (aRect->P1.X < 0) return Fail(6, "Bounds out of range");
  if (aRect->P1.Y < 0) return Fail(9, "");
  aRect->P1.X += aSign * 1000;
  aRect->P2.X += aSign * 1000;
  aRect->P1.Y += aSign * 2000;
  aRect->P2.Y += aSign * 2000;
  return 1;
}

#ifndef STUB_MISSING_EXPORT
/* Left out under STUB_MISSING_EXPORT, so that variant lacks this required entry. */
STUB_API KgBool TransformBounds(KgHandle aTransformHandle, KgRect* aRect) {
  return ShiftBounds(aTransformHandle, aRect, 1);
}
#endif

STUB_API KgBool InverseTransformBounds(KgHandle aTransformHandle, KgRect* aRect) {
  return ShiftBounds(aTransformHandle, aRect, -1);
}

/* The first entry has no Type or SwitchXY; under STUB_CODE_ZERO the list is the JSON null. The
   call succeeds in every variant. */
STUB_API KgBool GetPredefinedCoordinateSystems(char** aPredefinedCoordinateSystemList) {
#ifdef STUB_CODE_ZERO
  *aPredefinedCoordinateSystemList = Text("null");
#else
  *aPredefinedCoordinateSystemList =
      Text("[{\"Caption\":\"Stub A\",\"Format\":\"STUB\",\"Parameters\":\"A\"},"
           "{\"Type\":\"Geographic\",\"Caption\":\"Stub B\",\"Format\":\"STUB\",\"Parameters\":\"B\","
           "\"SwitchXY\":true}]");
#endif
  return 1;
}

/* The default variant lists STUB and NODESC, the latter without a Description;
   STUB_FORMATS_NOT_ARRAY answers with one bare object and STUB_CODE_ZERO fails with code 0. */
STUB_API KgBool GetSupportedCoordinateSystemFormats(char** aFormat) {
  *aFormat = NULL;
#if defined(STUB_CODE_ZERO)
  return Fail(0, "");
#elif defined(STUB_FORMATS_NOT_ARRAY)
  *aFormat = Text("{\"Name\":\"STUB\",\"Caption\":\"Stub\"}");
  return 1;
#else
  *aFormat = Text("[{\"Name\":\"STUB\",\"Caption\":\"Заглушка\",\"Description\":\"Canned answers\"},"
                  "{\"Name\":\"NODESC\",\"Caption\":\"No description\"}]");
  return 1;
#endif
}

#ifndef STUB_CODE_ZERO
/* Built only without STUB_CODE_ZERO. The answer depends on substrings of the name, tested in the
   order fail, v2, bad, nostatus, shortgt, so "v2bad" gets the version 2.0 answer; shortgt carries
   five GeoTransform values where the default answer has six. */
STUB_API KgBool GetGeofileInfo(const char* aFileName, char** aInfo) {
  *aInfo = NULL;
  if (strstr(aFileName, "fail")) return Fail(7, "Refused file name");
  if (strstr(aFileName, "v2"))
    *aInfo = Text("{\"KorvanGDALVersion\":\"2.0\",\"Status\":\"ok\"}");
  else if (strstr(aFileName, "bad"))
    *aInfo = Text("{\"KorvanGDALVersion\":\"1.0\",\"Status\":\"Cannot open file\"}");
  else if (strstr(aFileName, "nostatus"))
    *aInfo = Text("{\"KorvanGDALVersion\":\"1.0\",\"DriverName\":\"GTiff\"}");
  else if (strstr(aFileName, "shortgt"))
    *aInfo = Text("{\"KorvanGDALVersion\":\"1.0\",\"Status\":\"ok\",\"GeoTransform\":[1,2,3,4,5]}");
  else
    *aInfo = Text("{\"KorvanGDALVersion\":\"1.0\",\"Status\":\"ok\",\"DriverName\":\"GTiff\",\"Width\":20,"
                  "\"Height\":10,\"WKT\":\"LOCAL_CS[\\\"a\\\",\\n  UNIT[\\\"m\\\",1]]\",\"PROJ4\":\"+proj=x\","
                  "\"AxisMapping\":\"1,2\",\"GeoTransform\":[100,0.5,0,200,0,-0.5]}");
  return 1;
}

/* Only "WKT" is supported; parameters "A" produce LOCAL_CS["A"]. */
STUB_API KgBool ExportCoordinateSystemTo(KgHandle aHandle, const char* aFormat, char** aCSInfo) {
  *aCSInfo = NULL;
  TStubSystem* system = FindSystem(aHandle);
  if (!system) return Fail(2, "Unknown handle");
  if (strcmp(aFormat, "WKT") != 0) return Fail(4, "Unsupported format");
  char text[512];
  snprintf(text, sizeof(text), "LOCAL_CS[\"%s\"]", system->Parameters);
  *aCSInfo = Text(text);
  return 1;
}
#endif
