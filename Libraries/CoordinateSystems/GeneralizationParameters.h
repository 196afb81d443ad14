#pragma once
// Generalization parameters of a map database: which small objects and which too small or too large
// captions map display hides, by their size on the page.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/RefObjects.h"
#include "platform/xml/XmlDocument.h"

class TUserPrefs;

enum TGeneralizationMethod : uint8_t { gmDefault, gmNone, gmHideSingularObjects, gmHideMinObjects };

// The text name of a method ("" for gmDefault).
std::string GeneralizationMethodToString(TGeneralizationMethod aMethod);
// Compares aText ignoring case with the four names; a text that is none of them gives aDefault.
TGeneralizationMethod StringToGeneralizationMethod(std::string_view aText, TGeneralizationMethod aDefault);

// The generalization rules with their preference and XML forms. FDefaultValues says that the record
// holds the defaults and that nothing of it is stored; every setter clears it.
class TGeneralizationParameters : public TRefObject {
public:
  // Objects below this page size are always hidden.
  static constexpr double SingularObjectPageSize = 0.00007;
  // Captions below this page height are hidden by gmHideSingularObjects.
  static constexpr double SingularFontPageSize = 0.0005;

  TGeneralizationParameters();
  static TRef<TGeneralizationParameters> CreateFrom(const TGeneralizationParameters& aParameters);
  static TRef<TGeneralizationParameters> CreateFrom(TUserPrefs* aPrefs);

  void Reset();
  void Assign(const TGeneralizationParameters& aParameters);

  // Preference keys "Generalization.*".
  void LoadFrom(TUserPrefs* aPrefs);
  void SaveTo(TUserPrefs* aPrefs) const;
  // Attributes of aNode. A node whose "method" is absent or blank resets the record.
  void LoadFromXML(const TXmlElement& aNode, bool aResetPrevParameters);
  void SaveToXML(TXmlElement& aNode) const;
  // A new element of that name, in no document, filled by SaveToXML.
  TXmlElement ToXML(std::string_view aNodeName) const;

  bool ObjectCanBeVisible(double anObjectPageSize) const;
  // A NaN height is visible.
  bool FontCanBeVisible(double aFontPageHeight) const;
  bool CanGeneralizationSymbols() const;
  std::string ToString() const;

  bool DefaultValues() const { return FDefaultValues; }
  bool Enabled() const { return FGeneralizationMethod != gmNone; }
  TGeneralizationMethod Method() const { return FGeneralizationMethod; }
  void SetMethod(TGeneralizationMethod aValue);
  TGeneralizationMethod ScaledLayersMethod() const { return FScaledLayersMethod; }
  void SetScaledLayersMethod(TGeneralizationMethod aValue);
  bool DisableGeneralizationWithZoomScaleRestrictions() const { return FScaledLayersMethod != gmHideMinObjects; }
  double MinObjectSize() const { return FMinObjectPageSize; }
  // Stores at least SingularObjectPageSize.
  void SetMinObjectSize(double aValue);
  double MinFontPageSize() const { return FMinFontPageSize; }
  void SetMinFontPageSize(double aValue);
  double MaxFontPageSize() const { return FMaxFontPageSize; }
  // A maximum of zero disables the upper limit.
  void SetMaxFontPageSize(double aValue);
  bool MaxFontPageSizeEnabled() const { return FMaxFontPageSizeEnabled; }
  bool GeneralizationSymbols() const { return FGeneralizationSymbols; }
  void SetGeneralizationSymbols(bool aValue);

private:
  void UpdateMaxFontPageSizeEnabled();

  bool FDefaultValues;
  TGeneralizationMethod FGeneralizationMethod;
  TGeneralizationMethod FScaledLayersMethod;
  double FMinObjectPageSize;
  double FMinFontPageSize;
  double FMaxFontPageSize;
  bool FMaxFontPageSizeEnabled;
  bool FGeneralizationSymbols;
};
