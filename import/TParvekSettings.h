#pragma once
// The options of one import run, and the XML settings model of the module (main form, import and
// styling settings).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/RefObjects.h"

class TParvekTransformation;
class TXmlElement;

// Which cadastral number an object's caption shows.
enum TAddCaptionType : uint8_t { actNone, actAddFullCadNumber, actAddShortCadNumber };

// The options of one run: what to import and how.
class TImportSettings : public TRefObject {
public:
  bool FImportCadastralBlocks = false;
  bool FImportParсels = false;
  bool FImportParсelsParts = false;
  bool FImportRealtyObjects = false;
  bool FImportOMSPoints = false;
  bool FImportBounds = false;
  bool FImportZones = false;
  bool FIgnoreObjectsWithoutGeometry = false;
  bool FUpdateExistsObjects = false;
  bool FChangeCoordinatesXY = false;
  TAddCaptionType FAddCaption = actNone;
  // Not owned: the wizard creates and frees it.
  TParvekTransformation* FTransformer = nullptr;
  std::string FNewMapName;

  // Each reads or writes the child elements of aNode; a nil node does nothing. A value that does not
  // convert raises EConvertError; what was read before it keeps its new value.
  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// Classes whose names other units use as well.
namespace ParvekSettings {

using TColor = int32_t;

class TFormSettings : public TRefObject {
public:
  int32_t FTop = 0;
  int32_t FLeft = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

class TColumnsSettings : public TRefObject {
public:
  int32_t FIndexColumnWidth = 0;
  int32_t FTypeColumnWidth = 0;
  int32_t FVersionColumnWidth = 0;
  int32_t FPathColumnWidth = 0;
  int32_t FInfoColumnWidth = 0;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

class TMainFormSettings : public TRefObject {
public:
  TMainFormSettings();

  std::string FMapGUID;
  TRef<TFormSettings> FFormSettings;
  TRef<TColumnsSettings> FColumnsSettings;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// Brush of a painter (host style codes and colours).
class TBrush : public TRefObject {
public:
  TColor FBackColor = 0;
  TColor FHatchColor = 0;
  int32_t FStyle = 0;
  uint8_t FTransparency = 0;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// Pen of a painter (host style codes and colours).
class TPen : public TRefObject {
public:
  TColor FColor = 0;
  double FForZoomScale = 0;
  int32_t FMode = 0;
  int32_t FStyle = 0;
  double FWidthInMM = 0;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

class TPainterParameters : public TRefObject {
public:
  TPainterParameters();

  std::string FComment;
  int32_t FVisibleMax = 0;
  int32_t FVisibleMin = 0;
  TRef<TBrush> FBrush;
  TRef<TPen> FPen;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// The painting of one style of a map.
class TStyleInfo : public TRefObject {
public:
  TStyleInfo();

  std::string FName;
  int32_t FMaxPoints = 0;
  int32_t FMinPoints = 0;
  TRef<TPainterParameters> FPainterParameters;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// A list whose every child element is one item; items are written under aItemName.
template <class T> class TSettingsList : public Generics::TRefObjectList<T> {
public:
  TSettingsList() : Generics::TRefObjectList<T>(true) {}
  T* GetItems(int32_t anIndex) const { return this->Items(anIndex); }
  void SetItems(int32_t anIndex, T* anItem) { Generics::TRefObjectList<T>::SetItems(anIndex, anItem); }

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode, const char* anItemName) const;
};

class TStylesInfo : public TSettingsList<TStyleInfo> {};

class TMapInfo : public TRefObject {
public:
  std::string FName;
  TStylesInfo FStylesInfo;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

class TMapsInfo : public TSettingsList<TMapInfo> {};

class TStylingSettings : public TRefObject {
public:
  TMapsInfo FMapsInfo;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

class TSettings : public TRefObject {
public:
  TSettings();

  TRef<TMainFormSettings> FMainFormSettings;
  TRef<TImportSettings> FImportSettings;
  TRef<TStylingSettings> FStylingSettings;

  void LoadFromXml(const TXmlElement& aNode);
  void SaveToXml(TXmlElement& aNode) const;
};

// The colour text form of the UI library: a colour constant name ("clRed"), else "$" and eight
// hexadecimal digits. Reading takes a name (ignoring case) or an integer text.
std::string ColorToString(TColor aColor);
TColor StringToColor(std::string_view aText);

} // namespace ParvekSettings
