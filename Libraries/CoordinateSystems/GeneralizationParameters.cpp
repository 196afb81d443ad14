/*
 * Holds the generalization rules of a map database and moves them between the record, preference
 * keys and XML attributes. Reset puts in the defaults and sets FDefaultValues. Loading a blank or
 * absent method keeps that state, and saving a record in that state writes only a blank method, so
 * a default record is never written in full. Every setter clears the flag, and the visibility
 * tests read the method and page-size limits directly.
 */
#include "Libraries/CoordinateSystems/GeneralizationParameters.h"

#include <array>
#include <cmath>

#include "Libraries/CoordinateSystems/UserPrefs.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/UserLocale.h"

namespace {

// Indexed by TGeneralizationMethod, so each position matches its enum value and gmDefault's name
// is the empty string.
constexpr std::array<std::string_view, 4> MethodNames{"", "None", "HideSingularObjects", "HideMinObjects"};

// Defaults in page units, used by Reset and as fallbacks when a stored preference is absent.
constexpr double DefaultMinObjectPageSize = 0.0002;
constexpr double DefaultMinFontPageSize = 0.001;
constexpr double DefaultMaxFontPageSize = 0.15;

const std::string KeyMethod = "Generalization.Method";
const std::string KeySymbols = "Generalization.GeneralizationSymbols";
const std::string KeyScaledLayersMethod = "Generalization.ScaledLayersMethod";
const std::string KeyMinObjectSize = "Generalization.MinObjectSize";
const std::string KeyMinFontSize = "Generalization.MinFontSize";
const std::string KeyMaxFontSize = "Generalization.MaxFontSize";

constexpr std::string_view AttrMethod = "method";
constexpr std::string_view AttrScaledLayersMethod = "scaledLayersMethod";
constexpr std::string_view AttrMinObjectSize = "minObjectSize";
constexpr std::string_view AttrMinFontSize = "minFontSize";
constexpr std::string_view AttrMaxFontSize = "maxFontSize";
constexpr std::string_view AttrSymbols = "generalizationSymbols";

const char* BoolName(bool aValue) { return aValue ? "True" : "False"; }

} // namespace

std::string GeneralizationMethodToString(TGeneralizationMethod aMethod) {
  // A value past the table, such as 7, falls back to gmDefault and so yields the empty name.
  return std::string(MethodNames[static_cast<size_t>(aMethod) < MethodNames.size() ? aMethod : gmDefault]);
}

TGeneralizationMethod StringToGeneralizationMethod(std::string_view aText, TGeneralizationMethod aDefault) {
  // Index 0 takes part in the search, so an empty aText matches the gmDefault name and returns
  // gmDefault, not aDefault; "hideminobjects" returns index 3, gmHideMinObjects.
  for (size_t i = 0; i < MethodNames.size(); ++i)
    if (SameText(aText, MethodNames[i])) return static_cast<TGeneralizationMethod>(i);
  return aDefault;
}

TGeneralizationParameters::TGeneralizationParameters() { Reset(); }

TRef<TGeneralizationParameters> TGeneralizationParameters::CreateFrom(const TGeneralizationParameters& aParameters) {
  TRef<TGeneralizationParameters> result = MakeRef<TGeneralizationParameters>();
  result->Assign(aParameters);
  return result;
}

TRef<TGeneralizationParameters> TGeneralizationParameters::CreateFrom(TUserPrefs* aPrefs) {
  TRef<TGeneralizationParameters> result = MakeRef<TGeneralizationParameters>();
  result->LoadFrom(aPrefs);
  return result;
}

void TGeneralizationParameters::Reset() {
  // Marks the record as defaults, so SaveTo and SaveToXML write only a blank method.
  FDefaultValues = true;
  FGeneralizationMethod = gmHideMinObjects;
  FScaledLayersMethod = gmHideSingularObjects;
  FMinObjectPageSize = DefaultMinObjectPageSize;
  FMinFontPageSize = DefaultMinFontPageSize;
  FMaxFontPageSize = DefaultMaxFontPageSize;
  FMaxFontPageSizeEnabled = true;
  FGeneralizationSymbols = true;
}

void TGeneralizationParameters::Assign(const TGeneralizationParameters& aParameters) {
  // The default flag is copied too, so a copy of a default record also stores nothing.
  FDefaultValues = aParameters.FDefaultValues;
  FGeneralizationMethod = aParameters.FGeneralizationMethod;
  FScaledLayersMethod = aParameters.FScaledLayersMethod;
  FMinObjectPageSize = aParameters.FMinObjectPageSize;
  FMinFontPageSize = aParameters.FMinFontPageSize;
  FMaxFontPageSize = aParameters.FMaxFontPageSize;
  FMaxFontPageSizeEnabled = aParameters.FMaxFontPageSizeEnabled;
  FGeneralizationSymbols = aParameters.FGeneralizationSymbols;
}

void TGeneralizationParameters::UpdateMaxFontPageSizeEnabled() {
  // A maximum within SamePointEpsilon of zero turns the upper caption limit off; any other value,
  // negative included, turns it on.
  FMaxFontPageSizeEnabled = std::fabs(FMaxFontPageSize) > SamePointEpsilon;
}

void TGeneralizationParameters::LoadFrom(TUserPrefs* aPrefs) {
  TUserPrefs* prefs = TUserPrefs::PrefsOrNull(aPrefs);
  // Reset comes first, so a blank stored method leaves a complete default record.
  Reset();
  const std::string method(TrimText(prefs->GetStr(KeyMethod, std::string())));
  // A blank method is how SaveTo stores a default record, so the other keys are not read.
  if (method.empty()) return;
  FDefaultValues = false;
  FGeneralizationMethod = StringToGeneralizationMethod(method, gmHideMinObjects);
  FGeneralizationSymbols = prefs->GetBool(KeySymbols, true);
  // A missing key gives an empty string, which matches the gmDefault name, so the result is
  // gmDefault rather than the fallback.
  FScaledLayersMethod = StringToGeneralizationMethod(prefs->GetStr(KeyScaledLayersMethod, std::string()),
                                                     gmHideSingularObjects);
  FMinObjectPageSize = prefs->GetDouble(KeyMinObjectSize, DefaultMinObjectPageSize);
  FMinFontPageSize = prefs->GetDouble(KeyMinFontSize, DefaultMinFontPageSize);
  FMaxFontPageSize = prefs->GetDouble(KeyMaxFontSize, DefaultMaxFontPageSize);
  UpdateMaxFontPageSizeEnabled();
}

void TGeneralizationParameters::SaveTo(TUserPrefs* aPrefs) const {
  TUserPrefs* prefs = TUserPrefs::PrefsOrNull(aPrefs);
  // Only the method key is cleared; the other keys keep whatever they held, and LoadFrom ignores
  // them while the method is blank.
  if (FDefaultValues) {
    prefs->PutStr(KeyMethod, std::string());
    return;
  }
  prefs->PutStr(KeyMethod, GeneralizationMethodToString(FGeneralizationMethod));
  prefs->PutBool(KeySymbols, FGeneralizationSymbols);
  prefs->PutStr(KeyScaledLayersMethod, GeneralizationMethodToString(FScaledLayersMethod));
  prefs->PutDouble(KeyMinObjectSize, FMinObjectPageSize);
  prefs->PutDouble(KeyMinFontSize, FMinFontPageSize);
  prefs->PutDouble(KeyMaxFontSize, FMaxFontPageSize);
}

void TGeneralizationParameters::LoadFromXML(const TXmlElement& aNode, bool aResetPrevParameters) {
  // Without the reset, attributes absent from aNode keep the record's current values, which serve
  // as the fallbacks below.
  if (aResetPrevParameters) Reset();
  const std::string method = aNode ? std::string(TrimText(aNode.GetAttr(AttrMethod))) : std::string();
  // A null node or a blank method resets the record even when aResetPrevParameters is false.
  if (method.empty()) {
    Reset();
    return;
  }
  FDefaultValues = false;
  FGeneralizationMethod = StringToGeneralizationMethod(method, FGeneralizationMethod);
  FScaledLayersMethod = StringToGeneralizationMethod(aNode.GetAttr(AttrScaledLayersMethod), FScaledLayersMethod);
  FMinObjectPageSize = aNode.GetFloatAttr(AttrMinObjectSize, FMinObjectPageSize);
  FMinFontPageSize = aNode.GetFloatAttr(AttrMinFontSize, FMinFontPageSize);
  FMaxFontPageSize = aNode.GetFloatAttr(AttrMaxFontSize, FMaxFontPageSize);
  UpdateMaxFontPageSizeEnabled();
  FGeneralizationSymbols = aNode.GetBoolAttr(AttrSymbols, FGeneralizationSymbols);
}

void TGeneralizationParameters::SaveToXML(TXmlElement& aNode) const {
  if (FDefaultValues) {
    aNode.SetAttr(AttrMethod, "");
    return;
  }
  aNode.SetAttr(AttrMethod, GeneralizationMethodToString(FGeneralizationMethod));
  aNode.SetAttr(AttrScaledLayersMethod, GeneralizationMethodToString(FScaledLayersMethod));
  aNode.SetFloatAttr(AttrMinObjectSize, FMinObjectPageSize);
  aNode.SetFloatAttr(AttrMinFontSize, FMinFontPageSize);
  aNode.SetFloatAttr(AttrMaxFontSize, FMaxFontPageSize);
  aNode.SetBoolAttr(AttrSymbols, FGeneralizationSymbols);
}

TXmlElement TGeneralizationParameters::ToXML(std::string_view aNodeName) const {
  TXmlElement node = TXmlElement::CreateElement(aNodeName);
  SaveToXML(node);
  return node;
}

bool TGeneralizationParameters::ObjectCanBeVisible(double anObjectPageSize) const {
  // Only gmNone shows everything; every other method, gmDefault included, applies the minimum:
  // with the default 0.0002, an object of 0.0001 is hidden.
  return FGeneralizationMethod == gmNone || FMinObjectPageSize <= anObjectPageSize;
}

bool TGeneralizationParameters::FontCanBeVisible(double aFontPageHeight) const {
  // Comparisons with NaN are false, so without this test a NaN height would be hidden under both
  // hiding methods.
  if (std::isnan(aFontPageHeight)) return true;
  switch (FGeneralizationMethod) {
  case gmHideSingularObjects:
    // Only the fixed floor applies here: a height of 0.0004 is hidden and 0.0005 is shown.
    return aFontPageHeight >= SingularFontPageSize;
  case gmHideMinObjects:
    // With the defaults, heights from 0.001 to 0.15 are shown and 0.2 is hidden; when the maximum
    // is disabled, only the lower bound counts.
    return aFontPageHeight >= FMinFontPageSize && (!FMaxFontPageSizeEnabled || aFontPageHeight <= FMaxFontPageSize);
  default:
    return true;
  }
}

bool TGeneralizationParameters::CanGeneralizationSymbols() const {
  // Symbol generalization applies only under gmHideMinObjects, whatever the flag says.
  return FGeneralizationMethod == gmHideMinObjects && FGeneralizationSymbols;
}

std::string TGeneralizationParameters::ToString() const {
  // The argument list must follow the order of the format's placeholders; SingularObjectPageSize
  // is the class constant, not a field.
  return LocaleFormat("GeneralizationMethod: %s, ScaledLayersMethod: %s, GeneralizationSymbols: %s, "
                      "MinObjectPageSize: %.8f, SingularObjectPageSize: %.8f, MinFontPageSize: %.8f, "
                      "MaxFontPageSize: %.8f, MaxFontPageSizeEnabled: %s",
                      {GeneralizationMethodToString(FGeneralizationMethod),
                       GeneralizationMethodToString(FScaledLayersMethod), BoolName(FGeneralizationSymbols),
                       FMinObjectPageSize, SingularObjectPageSize, FMinFontPageSize, FMaxFontPageSize,
                       BoolName(FMaxFontPageSizeEnabled)});
}

void TGeneralizationParameters::SetMethod(TGeneralizationMethod aValue) {
  FGeneralizationMethod = aValue;
  FDefaultValues = false;
}

void TGeneralizationParameters::SetScaledLayersMethod(TGeneralizationMethod aValue) {
  FScaledLayersMethod = aValue;
  FDefaultValues = false;
}

void TGeneralizationParameters::SetMinObjectSize(double aValue) {
  // Clamps from below: 0.00001 is stored as 0.00007, and fmax also turns a NaN into that floor.
  FMinObjectPageSize = std::fmax(aValue, SingularObjectPageSize);
  FDefaultValues = false;
}

void TGeneralizationParameters::SetMinFontPageSize(double aValue) {
  FMinFontPageSize = aValue;
  FDefaultValues = false;
}

void TGeneralizationParameters::SetMaxFontPageSize(double aValue) {
  FMaxFontPageSize = aValue;
  // Keeps the enabled flag in step with the new maximum, so zero disables the upper limit.
  UpdateMaxFontPageSizeEnabled();
  FDefaultValues = false;
}

void TGeneralizationParameters::SetGeneralizationSymbols(bool aValue) {
  FGeneralizationSymbols = aValue;
  FDefaultValues = false;
}
