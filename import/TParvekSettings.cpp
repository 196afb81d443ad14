/*
 * Reads and writes the module's settings tree as XML, where each settings class loads from and
 * saves to child elements named after its fields. Sub-objects nest through LoadChild and
 * SaveChild, and lists nest through TSettingsList. The helpers at the top turn element texts into
 * booleans, integers, floats and colours and back again. Every Load and Save returns at once on a
 * nil node. Loading overwrites only the fields whose elements it reads, while saving always
 * appends elements, so saving expects an empty node.
 */
#include "import/TParvekSettings.h"


#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/xml/XmlDocument.h"

namespace {

// ---- value texts ----

std::string ChildText(const TXmlElement& aNode, std::string_view aName) { return aNode.GetChildText(aName); }

// A number (non-zero is True) or the words True and False in any case.
bool ReadBool(const TXmlElement& aNode, std::string_view aName) {
  const std::string text = ChildText(aNode, aName);
  double number;
  // A numeric text is tried before the words, so "-1" and "2" give True and "0" gives False. The
  // "-1" and "0" that WriteBool writes therefore read back unchanged. Any other text raises
  // EConvertError naming the text.
  if (TryStrToFloatInv(text, number)) return number != 0;
  if (SameTextAscii(text, "True")) return true;
  if (SameTextAscii(text, "False")) return false;
  throw EConvertError(Format("'%s' is not a valid boolean value", {text}));
}

// The text goes through StrToInt, so text that is not an integer raises. Fields the caller read
// before this one keep their new values.
int32_t ReadInt(const TXmlElement& aNode, std::string_view aName) { return StrToInt(ChildText(aNode, aName)); }

// Floats are read with StrToFloatInvariant here and written with FloatToStrGeneral in WriteFloat.
// The two must agree on the decimal separator for a saved value to read back.
double ReadFloat(const TXmlElement& aNode, std::string_view aName) {
  return StrToFloatInvariant(ChildText(aNode, aName));
}

// Accepts a colour constant name or an integer text; see StringToColor.
ParvekSettings::TColor ReadColor(const TXmlElement& aNode, std::string_view aName) {
  return ParvekSettings::StringToColor(ChildText(aNode, aName));
}

// Every write appends a new child element, so saving into a node that already has children adds
// another element of the same name rather than replacing it.
void Write(TXmlElement& aNode, std::string_view aName, std::string_view aText) { aNode.AppendElement(aName).SetText(aText); }
// Writing -1 for True works with ReadBool, where any non-zero number reads as True.
void WriteBool(TXmlElement& aNode, std::string_view aName, bool aValue) { Write(aNode, aName, aValue ? "-1" : "0"); }
void WriteInt(TXmlElement& aNode, std::string_view aName, int32_t aValue) { Write(aNode, aName, std::to_string(aValue)); }
void WriteFloat(TXmlElement& aNode, std::string_view aName, double aValue) { Write(aNode, aName, FloatToStrGeneral(aValue)); }
void WriteColor(TXmlElement& aNode, std::string_view aName, ParvekSettings::TColor aValue) {
  Write(aNode, aName, ParvekSettings::ColorToString(aValue));
}

// A sub-object reads the first child element of its name; a missing one leaves it unchanged.
template <class T> void LoadChild(const TXmlElement& aNode, std::string_view aName, T& anObject) {
  if (TXmlElement child = aNode.SelectNode(aName)) anObject.LoadFromXml(child);
}

// The element is always appended, even when the object writes nothing into it, so every saved
// object has its element.
template <class T> void SaveChild(TXmlElement& aNode, std::string_view aName, const T& anObject) {
  TXmlElement child = aNode.AppendElement(aName);
  anObject.SaveToXml(child);
}

// One entry of the name table. ColorToString takes the first entry whose colour equals the value,
// and StringToColor takes the first whose name matches ignoring case.
struct TColorName {
  ParvekSettings::TColor Color;
  const char* Name;
};

// The flag bit that the system-colour entries below carry, ORed with a small index.
constexpr uint32_t kSystemColor = 0xFF000000u;

constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {static_cast<int32_t>(kSystemColor | 0), "clScrollBar"},
    {static_cast<int32_t>(kSystemColor | 1), "clBackground"},
    {static_cast<int32_t>(kSystemColor | 2), "clActiveCaption"},
    {static_cast<int32_t>(kSystemColor | 3), "clInactiveCaption"},
    {static_cast<int32_t>(kSystemColor | 4), "clMenu"},
    {static_cast<int32_t>(kSystemColor | 5), "clWindow"},
    {static_cast<int32_t>(kSystemColor | 6), "clWindowFrame"},
    {static_cast<int32_t>(kSystemColor | 7), "clMenuText"},
    {static_cast<int32_t>(kSystemColor | 8), "clWindowText"},
    {static_cast<int32_t>(kSystemColor | 9), "clCaptionText"},
    {static_cast<int32_t>(kSystemColor | 10), "clActiveBorder"},
    {static_cast<int32_t>(kSystemColor | 11), "clInactiveBorder"},
    {static_cast<int32_t>(kSystemColor | 12), "clAppWorkSpace"},
    {static_cast<int32_t>(kSystemColor | 13), "clHighlight"},
    {static_cast<int32_t>(kSystemColor | 14), "clHighlightText"},
    {static_cast<int32_t>(kSystemColor | 15), "clBtnFace"},
    {static_cast<int32_t>(kSystemColor | 16), "clBtnShadow"},
    {static_cast<int32_t>(kSystemColor | 17), "clGrayText"},
    {static_cast<int32_t>(kSystemColor | 18), "clBtnText"},
    {static_cast<int32_t>(kSystemColor | 19), "clInactiveCaptionText"},
    {static_cast<int32_t>(kSystemColor | 20), "clBtnHighlight"},
    {static_cast<int32_t>(kSystemColor | 21), "cl3DDkShadow"},
    {static_cast<int32_t>(kSystemColor | 22), "cl3DLight"},
    {static_cast<int32_t>(kSystemColor | 23), "clInfoText"},
    {static_cast<int32_t>(kSystemColor | 24), "clInfoBk"},
    {static_cast<int32_t>(kSystemColor | 26), "clHotLight"},
    {static_cast<int32_t>(kSystemColor | 27), "clGradientActiveCaption"},
    {static_cast<int32_t>(kSystemColor | 28), "clGradientInactiveCaption"},
    {static_cast<int32_t>(kSystemColor | 29), "clMenuHighlight"},
    {static_cast<int32_t>(kSystemColor | 30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

} // namespace

// ---- TImportSettings ----

void TImportSettings::LoadFromXml(const TXmlElement& aNode) {
  // Fields are read in order, and the first value that fails to convert stops the rest with an
  // exception.
  if (!aNode) return;
  FImportCadastralBlocks = ReadBool(aNode, "ImportCadastralBlocks");
  FImportParсels = ReadBool(aNode, "ImportParсels");
  FImportParсelsParts = ReadBool(aNode, "ImportParсelsParts");
  FImportRealtyObjects = ReadBool(aNode, "ImportRealtyObjects");
  FImportOMSPoints = ReadBool(aNode, "ImportOMSPoints");
  FImportBounds = ReadBool(aNode, "ImportBounds");
  FImportZones = ReadBool(aNode, "ImportZones");
  FIgnoreObjectsWithoutGeometry = ReadBool(aNode, "IgnoreObjectsWithoutGeometry");
  FUpdateExistsObjects = ReadBool(aNode, "UpdateExistsObjects");
  FChangeCoordinatesXY = ReadBool(aNode, "ChangeCoordinatesXY");
  // The one-byte field keeps the low 8 bits of the number.
  FAddCaption = static_cast<TAddCaptionType>(StrToInt(aNode.GetChildText("AddCaption", "0")) & 0xFF);
  FNewMapName = ChildText(aNode, "NewMapName");
}

// Writes the same element names the load reads, so a saved node loads back into the same values.
void TImportSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  WriteBool(aNode, "ImportCadastralBlocks", FImportCadastralBlocks);
  WriteBool(aNode, "ImportParсels", FImportParсels);
  WriteBool(aNode, "ImportParсelsParts", FImportParсelsParts);
  WriteBool(aNode, "ImportRealtyObjects", FImportRealtyObjects);
  WriteBool(aNode, "ImportOMSPoints", FImportOMSPoints);
  WriteBool(aNode, "ImportBounds", FImportBounds);
  WriteBool(aNode, "ImportZones", FImportZones);
  WriteBool(aNode, "IgnoreObjectsWithoutGeometry", FIgnoreObjectsWithoutGeometry);
  WriteBool(aNode, "UpdateExistsObjects", FUpdateExistsObjects);
  WriteBool(aNode, "ChangeCoordinatesXY", FChangeCoordinatesXY);
  // Written as a plain integer, which the load masks back into the byte-sized field.
  WriteInt(aNode, "AddCaption", FAddCaption);
  Write(aNode, "NewMapName", FNewMapName);
}

namespace ParvekSettings {

// ---- colours ----

std::string ColorToString(TColor aColor) {
  // A linear scan of the name table; an exact colour match gives the constant's name.
  for (const TColorName& c : kColorNames)
    if (c.Color == aColor) return c.Name;
  // A colour not in the table, such as 0x123456, becomes "$00123456": the value as unsigned,
  // zero-padded to eight hex digits, so a negative value keeps all its bits.
  return Format("$%.8x", {static_cast<unsigned>(aColor)});
}

TColor StringToColor(std::string_view aText) {
  // Names match ignoring case, so "CLRED" and "clRed" give the same colour. Any other text goes to
  // StrToInt, which raises when it does not accept the text.
  for (const TColorName& c : kColorNames)
    if (SameTextAscii(c.Name, aText)) return c.Color;
  return StrToInt(aText);
}

// ---- form and columns ----

void TFormSettings::LoadFromXml(const TXmlElement& aNode) {
  // Each value is read unconditionally; a text that is not an integer raises and leaves the fields
  // read before it changed.
  if (!aNode) return;
  FTop = ReadInt(aNode, "Top");
  FLeft = ReadInt(aNode, "Left");
  FWidth = ReadInt(aNode, "Width");
  FHeight = ReadInt(aNode, "Height");
}

void TFormSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  WriteInt(aNode, "Top", FTop);
  WriteInt(aNode, "Left", FLeft);
  WriteInt(aNode, "Width", FWidth);
  WriteInt(aNode, "Height", FHeight);
}

void TColumnsSettings::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FIndexColumnWidth = ReadInt(aNode, "IndexColumnWidth");
  FTypeColumnWidth = ReadInt(aNode, "TypeColumnWidth");
  FVersionColumnWidth = ReadInt(aNode, "VersionColumnWidth");
  FPathColumnWidth = ReadInt(aNode, "PathColumnWidth");
  FInfoColumnWidth = ReadInt(aNode, "InfoColumnWidth");
}

void TColumnsSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  WriteInt(aNode, "IndexColumnWidth", FIndexColumnWidth);
  WriteInt(aNode, "TypeColumnWidth", FTypeColumnWidth);
  WriteInt(aNode, "VersionColumnWidth", FVersionColumnWidth);
  WriteInt(aNode, "PathColumnWidth", FPathColumnWidth);
  WriteInt(aNode, "InfoColumnWidth", FInfoColumnWidth);
}

// The sub-objects are created here, so LoadChild and SaveChild always have an object to
// dereference, even when a child element is missing.
TMainFormSettings::TMainFormSettings()
    : FFormSettings(MakeRef<TFormSettings>()), FColumnsSettings(MakeRef<TColumnsSettings>()) {}

void TMainFormSettings::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  // MapGUID is plain text; the form and column sub-objects are read only when their elements
  // exist.
  FMapGUID = ChildText(aNode, "MapGUID");
  LoadChild(aNode, "FormSettings", *FFormSettings);
  LoadChild(aNode, "ColumnsSettings", *FColumnsSettings);
}

void TMainFormSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  Write(aNode, "MapGUID", FMapGUID);
  SaveChild(aNode, "FormSettings", *FFormSettings);
  SaveChild(aNode, "ColumnsSettings", *FColumnsSettings);
}

// ---- painters ----

void TBrush::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FBackColor = ReadColor(aNode, "BackColor");
  FHatchColor = ReadColor(aNode, "HatchColor");
  FStyle = ReadInt(aNode, "Style");
  // Only the low 8 bits of the stored integer are kept, so 300 reads back as 44.
  FTransparency = static_cast<uint8_t>(ReadInt(aNode, "Transparency") & 0xFF);
}

void TBrush::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  WriteColor(aNode, "BackColor", FBackColor);
  WriteColor(aNode, "HatchColor", FHatchColor);
  WriteInt(aNode, "Style", FStyle);
  WriteInt(aNode, "Transparency", FTransparency);
}

void TPen::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FColor = ReadColor(aNode, "Color");
  // ForZoomScale and WidthInMM are the float values; Mode and Style stay integer codes.
  FForZoomScale = ReadFloat(aNode, "ForZoomScale");
  FMode = ReadInt(aNode, "Mode");
  FStyle = ReadInt(aNode, "Style");
  FWidthInMM = ReadFloat(aNode, "WidthInMM");
}

void TPen::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  WriteColor(aNode, "Color", FColor);
  WriteFloat(aNode, "ForZoomScale", FForZoomScale);
  WriteInt(aNode, "Mode", FMode);
  WriteInt(aNode, "Style", FStyle);
  WriteFloat(aNode, "WidthInMM", FWidthInMM);
}

// Brush and pen always exist, so loading and saving can dereference them.
TPainterParameters::TPainterParameters() : FBrush(MakeRef<TBrush>()), FPen(MakeRef<TPen>()) {}

void TPainterParameters::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FComment = ChildText(aNode, "Comment");
  FVisibleMax = ReadInt(aNode, "VisibleMax");
  FVisibleMin = ReadInt(aNode, "VisibleMin");
  LoadChild(aNode, "Brush", *FBrush);
  LoadChild(aNode, "Pen", *FPen);
}

void TPainterParameters::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  Write(aNode, "Comment", FComment);
  WriteInt(aNode, "VisibleMax", FVisibleMax);
  WriteInt(aNode, "VisibleMin", FVisibleMin);
  SaveChild(aNode, "Brush", *FBrush);
  SaveChild(aNode, "Pen", *FPen);
}

// ---- styling ----

TStyleInfo::TStyleInfo() : FPainterParameters(MakeRef<TPainterParameters>()) {}

void TStyleInfo::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FName = ChildText(aNode, "Name");
  FMaxPoints = ReadInt(aNode, "MaxPoints");
  FMinPoints = ReadInt(aNode, "MinPoints");
  // Painter parameters nest Brush and Pen, so a style's element holds three levels of children.
  LoadChild(aNode, "PainterParameters", *FPainterParameters);
}

void TStyleInfo::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  Write(aNode, "Name", FName);
  WriteInt(aNode, "MaxPoints", FMaxPoints);
  WriteInt(aNode, "MinPoints", FMinPoints);
  SaveChild(aNode, "PainterParameters", *FPainterParameters);
}

template <class T> void TSettingsList<T>::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  // Every child element becomes an item whatever its name, so the item name passed to SaveToXml is
  // not checked on reading.
  for (const TXmlElement& child : aNode.ChildElements()) {
    // Nothing is removed first, so loading into a list that already has items adds the new ones
    // after them.
    TRef<T> item = MakeRef<T>();
    // Appended first, so that an item failing part-way keeps what it read.
    this->Add(item.Get());
    item->LoadFromXml(child);
  }
}

template <class T> void TSettingsList<T>::SaveToXml(TXmlElement& aNode, const char* anItemName) const {
  if (!aNode) return;
  // Items are written in list order, each under anItemName, so LoadFromXml rebuilds them in the
  // same order.
  for (const T* item : *this) SaveChild(aNode, anItemName, *item);
}

// The template's members are defined only in this file, so the list types used elsewhere are
// instantiated here.
template class TSettingsList<TStyleInfo>;
template class TSettingsList<TMapInfo>;

void TMapInfo::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  FName = ChildText(aNode, "Name");
  // Styles are read only when a StylesInfo element exists, and they are appended to the map's
  // current list.
  if (TXmlElement styles = aNode.SelectNode("StylesInfo")) FStylesInfo.LoadFromXml(styles);
}

void TMapInfo::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  Write(aNode, "Name", FName);
  // StylesInfo is written even for an empty list, as an element with no children.
  TXmlElement styles = aNode.AppendElement("StylesInfo");
  FStylesInfo.SaveToXml(styles, "StyleInfo");
}

void TStylingSettings::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  // Maps live under MapsInfo, each saved as MapInfo with its own StylesInfo list.
  if (TXmlElement maps = aNode.SelectNode("MapsInfo")) FMapsInfo.LoadFromXml(maps);
}

void TStylingSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  TXmlElement maps = aNode.AppendElement("MapsInfo");
  FMapsInfo.SaveToXml(maps, "MapInfo");
}

// ---- TSettings ----

TSettings::TSettings()
    : FMainFormSettings(MakeRef<TMainFormSettings>()), FImportSettings(MakeRef<TImportSettings>()),
      FStylingSettings(MakeRef<TStylingSettings>()) {}

void TSettings::LoadFromXml(const TXmlElement& aNode) {
  if (!aNode) return;
  // Each section is optional on reading; a missing one keeps the values its object already holds.
  LoadChild(aNode, "MainFormSettings", *FMainFormSettings);
  LoadChild(aNode, "ImportSettings", *FImportSettings);
  LoadChild(aNode, "StylingSettings", *FStylingSettings);
}

void TSettings::SaveToXml(TXmlElement& aNode) const {
  if (!aNode) return;
  // Saving always writes all three sections, so a saved file has every element the load looks for.
  SaveChild(aNode, "MainFormSettings", *FMainFormSettings);
  SaveChild(aNode, "ImportSettings", *FImportSettings);
  SaveChild(aNode, "StylingSettings", *FStylingSettings);
}

} // namespace ParvekSettings
