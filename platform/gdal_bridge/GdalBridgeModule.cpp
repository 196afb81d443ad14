/*
 * Holds the bridge's shared state and error handling. Failures are thrown as EBridgeError through
 * Fail and caught by Guard, which stores them in a per-thread last error that LastErrorJson
 * reports. TBridgeModule counts Initialize and Finalize calls and owns coordinate systems and
 * transformers in maps keyed by handles from one counter. It also tracks each text it hands out
 * until DestroyText. The GDAL helpers add GDAL's last message to error texts and free the text
 * GDAL allocated.
 */
#include "platform/gdal_bridge/GdalBridgeModule.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cstring>
#include <string_view>

#include "platform/gdal_bridge/GdalBridgeJson.h"

namespace KorvanGdal {

namespace {

struct TLastError {
  int Code = kgeNone;
  std::string Message;
};

// Each thread sees the error of its own last call, even though the module itself is shared under
// one lock.
thread_local TLastError gLastError;

// Null counts as blank, as does any text whose bytes are all ' ' or below; bytes from 0x80 up are
// not blank.
bool IsBlank(const char* aText) {
  if (!aText) return true;
  for (; *aText; ++aText)
    if (static_cast<unsigned char>(*aText) > ' ') return false;
  return true;
}

} // namespace

void Fail(int aCode, std::string aMessage) { throw EBridgeError(aCode, std::move(aMessage)); }

std::string WithGdalMessage(std::string aText) {
  const char* last = CPLGetLastErrorMsg();
  if (!last || !*last) return aText;
  // GDAL passes PROJ's messages on after "PROJ: ".
  std::string_view message = last, source = "GDAL";
  // A prefix test: a message "PROJ: unknown CRS" appends " (сообщение PROJ: unknown CRS)" to
  // aText.
  if (message.rfind("PROJ: ", 0) == 0) {
    source = "PROJ";
    message.remove_prefix(6);
  }
  aText += " (сообщение ";
  aText += source;
  aText += ": ";
  aText += message;
  aText += ")";
  return aText;
}

std::string TakeGdalText(char* aText) {
  // Owned from the start, so the text is freed with VSIFree even if copying it into the string
  // throws.
  std::unique_ptr<char, void (*)(void*)> owned(aText, &VSIFree);
  return aText ? std::string(aText) : std::string();
}

void SetLastError(int aCode, std::string aMessage) {
  gLastError.Code = aCode;
  // Guard calls this from its catch handlers; the try keeps an exception from escaping them, at
  // worst leaving the error without a message.
  try {
    gLastError.Message = std::move(aMessage);
  } catch (...) {
    gLastError.Message.clear();
  }
}

void ClearLastError() {
  gLastError.Code = kgeNone;
  gLastError.Message.clear();
}

std::string LastErrorJson() {
  if (gLastError.Code == kgeNone) return std::string();
  TJsonText json;
  json.BeginObject().Key("Code").Integer(gLastError.Code).Key("Message").String(gLastError.Message).EndObject();
  return json.Text();
}

TGdalErrorScope::TGdalErrorScope() {
  // Resetting GDAL's last message makes WithGdalMessage report only what GDAL said during this
  // call.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

TGdalErrorScope::~TGdalErrorScope() { CPLPopErrorHandler(); }

TCoordinateSystemObject::TCoordinateSystemObject() : Srs(std::make_unique<OGRSpatialReference>()) {}
TCoordinateSystemObject::~TCoordinateSystemObject() = default;

void TTransformationDeleter::operator()(OGRCoordinateTransformation* aTransformation) const {
  OGRCoordinateTransformation::DestroyCT(aTransformation);
}

void TSpatialReferenceDeleter::operator()(OGRSpatialReference* aSrs) const { delete aSrs; }

TBridgeModule& Module() {
  // Never destroyed: exports may still be called while the process tears down.
  static TBridgeModule* module = new TBridgeModule();
  return *module;
}

void TBridgeModule::Initialize(const char* aParameters) {
  // The library takes no settings; anything given would be silently ignored otherwise.
  if (!IsBlank(aParameters)) Fail(kgeInvalidArgument, "Библиотека не принимает параметров инициализации");
  // Drivers are registered and the network is turned off only on the first of nested
  // initializations; later calls only count.
  if (FInitCount == 0) {
    GDALAllRegister();
    // Grids and definitions come from the local PROJ data only.
    OSRSetPROJEnableNetwork(FALSE);
  }
  ++FInitCount;
}

void TBridgeModule::Finalize() {
  // An unmatched Finalize fails here instead of taking the count below zero.
  CheckInitialized();
  if (--FInitCount > 0) return;
  // Whatever the clients left behind goes with the last of them; texts stay theirs to give back.
  FTransformers.clear();
  FCoordinateSystems.clear();
}

void TBridgeModule::CheckInitialized() const {
  if (FInitCount == 0) Fail(kgeNotInitialized, "Библиотека не инициализирована");
}

KgHandle TBridgeModule::AddCoordinateSystem(std::unique_ptr<TCoordinateSystemObject> anObject) {
  // Handles start at 1 and only grow, across Finalize too, so a destroyed handle is not handed out
  // again.
  const KgHandle handle = FNextHandle++;
  FCoordinateSystems.emplace(handle, std::move(anObject));
  return handle;
}

TCoordinateSystemObject& TBridgeModule::CoordinateSystem(KgHandle aHandle) {
  const auto found = FCoordinateSystems.find(aHandle);
  if (found == FCoordinateSystems.end())
    Fail(kgeInvalidHandle, "Неизвестный дескриптор системы координат " + std::to_string(aHandle));
  return *found->second;
}

void TBridgeModule::DestroyCoordinateSystem(KgHandle aHandle) {
  // Looked up first, so that an unknown handle fails with kgeInvalidHandle instead of being
  // ignored by erase.
  CoordinateSystem(aHandle);
  FCoordinateSystems.erase(aHandle);
}

KgHandle TBridgeModule::AddTransformer(std::unique_ptr<TTransformerObject> anObject) {
  const KgHandle handle = FNextHandle++;
  FTransformers.emplace(handle, std::move(anObject));
  return handle;
}

TTransformerObject& TBridgeModule::Transformer(KgHandle aHandle) {
  const auto found = FTransformers.find(aHandle);
  if (found == FTransformers.end())
    Fail(kgeInvalidHandle, "Неизвестный дескриптор преобразования " + std::to_string(aHandle));
  return *found->second;
}

void TBridgeModule::DestroyTransformer(KgHandle aHandle) {
  Transformer(aHandle);
  FTransformers.erase(aHandle);
}

char* TBridgeModule::NewText(const std::string& aText) {
  auto text = std::make_unique<char[]>(aText.size() + 1);
  std::memcpy(text.get(), aText.c_str(), aText.size() + 1);
  // Recorded before release: if the insert throws, the unique_ptr still frees the copy.
  FTexts.insert(text.get());
  return text.release();
}

void TBridgeModule::DestroyText(char* aText) {
  // Only a pointer held in FTexts is deleted; a second DestroyText of the same text, or a null
  // pointer, fails here.
  if (FTexts.erase(aText) == 0) Fail(kgeInvalidArgument, "Текст выдан не этой библиотекой");
  delete[] aText;
}

} // namespace KorvanGdal
