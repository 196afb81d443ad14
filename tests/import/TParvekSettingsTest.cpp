/*
 * Tests the XML form of the settings tree. Import settings are written as a flat list of flag,
 * caption-mode and map-name elements and read back. The tests also cover which boolean, integer
 * and colour texts are accepted or rejected, and a full round trip of nested maps, styles and
 * painter parameters through a reparsed document. Each test builds objects with MakeRef, saves
 * them under a fresh document element, reads that element (or a reparsed copy) into a new object
 * and compares fields.
 */
#include <gtest/gtest.h>

#include "import/TParvekSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XmlDocument.h"

using namespace ParvekSettings;

namespace {

// The child element names and texts of a node, "Name=text" in order.
std::vector<std::string> Children(const TXmlElement& aNode) {
  // Order matters: tests compare whole vectors, so any change in the order of saved elements fails
  // them.
  std::vector<std::string> result;
  for (const TXmlElement& child : aNode.ChildElements()) result.push_back(child.NodeName() + "=" + child.Text());
  return result;
}

// Loads the text into the caller's document and returns its root, so one document can be reloaded
// across loop iterations, as the caption-mode cases do.
TXmlElement Parse(TXmlDocument& aDocument, const std::string& aXml) {
  aDocument.LoadXML(aXml);
  return aDocument.DocumentElement();
}

// The ten flag element names in the order SaveToXml writes them. The first test expects exactly
// this order followed by AddCaption and NewMapName, and ImportSettingsXml builds its inputs from
// it.
const char* kFlagNames[] = {"ImportCadastralBlocks", "ImportParсels",  "ImportParсelsParts",
                            "ImportRealtyObjects",   "ImportOMSPoints", "ImportBounds",
                            "ImportZones",           "IgnoreObjectsWithoutGeometry", "UpdateExistsObjects",
                            "ChangeCoordinatesXY"};

// Writes every flag with the same text aFlag, skipping the element whose name equals anOmit; the
// tests pass an empty name to skip none. It writes no AddCaption or NewMapName element.
std::string ImportSettingsXml(const char* aFlag, const char* anOmit) {
  std::string xml = "<ImportSettings>";
  for (const char* name : kFlagNames)
    if (std::string(name) != anOmit) xml += std::string("<") + name + ">" + aFlag + "</" + name + ">";
  return xml + "</ImportSettings>";
}

// A set flag is written as -1, and the caption mode as its number, here 2 for
// actAddShortCadNumber.
TEST(ImportSettings, SaveWritesFlagsCaptionModeAndMapName) {
  TRef<TImportSettings> settings = MakeRef<TImportSettings>();
  bool* flags[] = {&settings->FImportCadastralBlocks, &settings->FImportParсels, &settings->FImportParсelsParts,
                   &settings->FImportRealtyObjects, &settings->FImportOMSPoints, &settings->FImportBounds,
                   &settings->FImportZones, &settings->FIgnoreObjectsWithoutGeometry,
                   &settings->FUpdateExistsObjects, &settings->FChangeCoordinatesXY};
  for (bool* flag : flags) *flag = true;
  settings->FAddCaption = actAddShortCadNumber;
  settings->FNewMapName = "Новая карта";

  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("ImportSettings");
  settings->SaveToXml(root);
  std::vector<std::string> expected;
  for (const char* name : kFlagNames) expected.push_back(std::string(name) + "=-1");
  expected.push_back("AddCaption=2");
  expected.push_back("NewMapName=Новая карта");
  EXPECT_EQ(Children(root), expected);

  // And back, from every flag False.
  TRef<TImportSettings> loaded = MakeRef<TImportSettings>();
  // Cleared first, so the check below shows that the loaded value replaced it.
  loaded->FImportZones = false;
  loaded->LoadFromXml(root);
  EXPECT_TRUE(loaded->FImportParсelsParts && loaded->FImportZones && loaded->FChangeCoordinatesXY);
  EXPECT_EQ(loaded->FAddCaption, actAddShortCadNumber);
  EXPECT_EQ(loaded->FNewMapName, "Новая карта");
}

// All ten flags get the same text, and FImportBounds stands for them. Any nonzero number
// (including 0.5) reads as true, 0 and 0.0 read as false, and true/false are accepted in any case.
TEST(ImportSettings, BooleanTexts) {
  struct Case {
    const char* Text;
    bool Value;
  } accepted[] = {{"-1", true},   {"1", true},    {"5", true},         {"0", false},  {"1.0", true},
                  {"0.0", false}, {"0.5", true},  {"true", true},      {"FALSE", false}, {"True", true}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.Text);
    TXmlDocument document;
    TRef<TImportSettings> settings = MakeRef<TImportSettings>();
    settings->LoadFromXml(Parse(document, ImportSettingsXml(c.Text, "")));
    EXPECT_EQ(settings->FImportBounds, c.Value);
    // No AddCaption element reads as no captions; no NewMapName as an empty name.
    EXPECT_EQ(settings->FAddCaption, actNone);
    EXPECT_EQ(settings->FNewMapName, "");
  }
  // Each rejected text raises EConvertError whose message quotes the text exactly, empty included.
  for (const char* text : {"", "yes", "1.0x"}) {
    SCOPED_TRACE(text);
    TXmlDocument document;
    TRef<TImportSettings> settings = MakeRef<TImportSettings>();
    try {
      settings->LoadFromXml(Parse(document, ImportSettingsXml(text, "")));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid boolean value");
    }
  }
}

TEST(ImportSettings, MissingFlagFailsAndTheCaptionModeIsItsNumber) {
  TXmlDocument document;
  TRef<TImportSettings> settings = MakeRef<TImportSettings>();
  EXPECT_THROW(settings->LoadFromXml(Parse(document, ImportSettingsXml("-1", "ImportZones"))), EConvertError);
  // Flags before the failing one keep their new values.
  EXPECT_TRUE(settings->FImportBounds);
  // UpdateExistsObjects comes after ImportZones in kFlagNames, so the failed load never reaches it
  // and it stays false.
  EXPECT_FALSE(settings->FUpdateExistsObjects);

  // The caption mode is the number as written, in the field's one byte; only a text that is no
  // number fails.
  struct Case {
    const char* Text;
    int Mode; // -1: fails
  } cases[] = {{"2", actAddShortCadNumber}, {"3", 3}, {"258", actAddShortCadNumber}, {"x", -1}, {"", -1}};
  // Only the field's low byte is kept: 258 is 0x102, and 0x102 & 0xFF = 2, which equals
  // actAddShortCadNumber. A value with no named constant, such as 3, is stored as is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string xml = ImportSettingsXml("0", "");
    // Inserts AddCaption just before the closing tag, after all ten flags; the flags are written
    // as 0 so they load without error.
    xml.insert(xml.size() - std::string("</ImportSettings>").size(),
               std::string("<AddCaption>") + c.Text + "</AddCaption>");
    // Seeded with actAddFullCadNumber, so a failing case shows the field left as it was and a
    // passing case shows it overwritten.
    settings->FAddCaption = actAddFullCadNumber;
    if (c.Mode < 0) {
      EXPECT_THROW(settings->LoadFromXml(Parse(document, xml)), EConvertError);
      EXPECT_EQ(settings->FAddCaption, actAddFullCadNumber);
    } else {
      settings->LoadFromXml(Parse(document, xml));
      EXPECT_EQ(static_cast<int>(settings->FAddCaption), c.Mode);
    }
  }
}

TEST(Settings, TreeRoundTrip) {
  TRef<TSettings> settings = MakeRef<TSettings>();
  settings->FMainFormSettings->FMapGUID = "{11111111-1111-1111-1111-111111111111}7";
  settings->FMainFormSettings->FFormSettings->FLeft = -20;
  settings->FMainFormSettings->FFormSettings->FHeight = 480;
  settings->FMainFormSettings->FColumnsSettings->FPathColumnWidth = 250;
  settings->FImportSettings->FImportOMSPoints = true;
  TRef<TMapInfo> map = MakeRef<TMapInfo>();
  map->FName = "Карта";
  TRef<TStyleInfo> style = MakeRef<TStyleInfo>();
  style->FName = "Участки";
  style->FMinPoints = 3;
  style->FMaxPoints = 100;
  TPainterParameters& painter = *style->FPainterParameters;
  painter.FComment = "граница";
  painter.FVisibleMax = 50000;
  painter.FBrush->FBackColor = 0x0000FF;
  painter.FBrush->FHatchColor = 0x123456;
  painter.FBrush->FStyle = 2;
  painter.FBrush->FTransparency = 128;
  // A colour with the high byte set is saved under a name; the Pen expectation below expects
  // clWindow for this value.
  painter.FPen->FColor = static_cast<TColor>(0xFF000005);
  painter.FPen->FForZoomScale = 0.25;
  painter.FPen->FWidthInMM = 1.5;
  painter.FPen->FMode = 13;
  map->FStylesInfo.Add(style.Get());
  settings->FStylingSettings->FMapsInfo.Add(map.Get());

  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Settings");
  settings->SaveToXml(root);
  // Form fields that were never set are still written, as 0, in the order Top, Left, Width,
  // Height.
  EXPECT_EQ(Children(root.SelectNode("MainFormSettings/FormSettings")),
            (std::vector<std::string>{"Top=0", "Left=-20", "Width=0", "Height=480"}));
  TXmlElement savedStyle = root.SelectNode("StylingSettings/MapsInfo/MapInfo/StylesInfo/StyleInfo");
  ASSERT_TRUE(savedStyle);
  EXPECT_EQ(savedStyle.GetChildText("MinPoints"), "3");
  // A colour with a matching name is written by name (0x0000FF as clRed); any other is written as
  // '$' and eight hex digits.
  EXPECT_EQ(Children(savedStyle.SelectNode("PainterParameters/Brush")),
            (std::vector<std::string>{"BackColor=clRed", "HatchColor=$00123456", "Style=2", "Transparency=128"}));
  // Pen children follow a fixed order. Style is written as 0 though not set here, and ForZoomScale
  // and WidthInMM keep their fractions.
  EXPECT_EQ(Children(savedStyle.SelectNode("PainterParameters/Pen")),
            (std::vector<std::string>{"Color=clWindow", "ForZoomScale=0.25", "Mode=13", "Style=0", "WidthInMM=1.5"}));

  TXmlDocument copy;
  // Loading from the saved text shows that what is written is enough to rebuild the tree.
  copy.LoadXML(document.XML());
  TRef<TSettings> loaded = MakeRef<TSettings>();
  loaded->LoadFromXml(copy.DocumentElement());
  EXPECT_EQ(loaded->FMainFormSettings->FMapGUID, settings->FMainFormSettings->FMapGUID);
  EXPECT_EQ(loaded->FMainFormSettings->FFormSettings->FLeft, -20);
  EXPECT_EQ(loaded->FMainFormSettings->FColumnsSettings->FPathColumnWidth, 250);
  EXPECT_TRUE(loaded->FImportSettings->FImportOMSPoints);
  ASSERT_EQ(loaded->FStylingSettings->FMapsInfo.Count(), 1);
  const TMapInfo* loadedMap = loaded->FStylingSettings->FMapsInfo.GetItems(0);
  EXPECT_EQ(loadedMap->FName, "Карта");
  ASSERT_EQ(loadedMap->FStylesInfo.Count(), 1);
  const TStyleInfo* loadedStyle = loadedMap->FStylesInfo.GetItems(0);
  EXPECT_EQ(loadedStyle->FName, "Участки");
  EXPECT_EQ(loadedStyle->FMinPoints, 3);
  EXPECT_EQ(loadedStyle->FMaxPoints, 100);
  const TPainterParameters& p = *loadedStyle->FPainterParameters;
  EXPECT_EQ(p.FComment, "граница");
  EXPECT_EQ(p.FVisibleMax, 50000);
  EXPECT_EQ(p.FBrush->FBackColor, 0x0000FF);
  EXPECT_EQ(p.FBrush->FHatchColor, 0x123456);
  EXPECT_EQ(p.FBrush->FTransparency, 128);
  EXPECT_EQ(p.FPen->FColor, static_cast<TColor>(0xFF000005));
  EXPECT_EQ(p.FPen->FForZoomScale, 0.25);
  EXPECT_EQ(p.FPen->FWidthInMM, 1.5);
  EXPECT_EQ(p.FPen->FMode, 13);
}

// Lists take every child element whatever its name (MapInfo, Other, X). Parts that have no element
// keep the values they had before the load.
TEST(Settings, ListsTakeEveryChildAndMissingPartsStay) {
  TXmlDocument document;
  TRef<TSettings> settings = MakeRef<TSettings>();
  settings->FMainFormSettings->FFormSettings->FTop = 9;
  settings->LoadFromXml(Parse(document, "<S><MainFormSettings><MapGUID>g</MapGUID></MainFormSettings>"
                                        "<StylingSettings><MapsInfo><MapInfo><Name>A</Name></MapInfo>"
                                        "<Other><Name>B</Name><StylesInfo><X><Name>s</Name><MaxPoints>1</MaxPoints>"
                                        "<MinPoints>0</MinPoints><PainterParameters><Comment/><VisibleMax>1</VisibleMax>"
                                        "<VisibleMin>0</VisibleMin><Brush><BackColor>$FF</BackColor>"
                                        "<HatchColor>clblack</HatchColor><Style>0</Style><Transparency>300</Transparency>"
                                        "</Brush></PainterParameters></X></StylesInfo></Other>"
                                        "</MapsInfo></StylingSettings></S>"));
  EXPECT_EQ(settings->FMainFormSettings->FMapGUID, "g");
  // No FormSettings element: the form settings keep their values.
  EXPECT_EQ(settings->FMainFormSettings->FFormSettings->FTop, 9);
  ASSERT_EQ(settings->FStylingSettings->FMapsInfo.Count(), 2);
  const TMapInfo* second = settings->FStylingSettings->FMapsInfo.GetItems(1);
  EXPECT_EQ(second->FName, "B");
  ASSERT_EQ(second->FStylesInfo.Count(), 1);
  const TBrush& brush = *second->FStylesInfo.GetItems(0)->FPainterParameters->FBrush;
  // "$FF" reads as hex 0xFF, and "clblack" matches clBlack ignoring case, giving 0.
  EXPECT_EQ(brush.FBackColor, 0xFF);
  EXPECT_EQ(brush.FHatchColor, 0);
  // Only the low 8 bits of the transparency are kept.
  EXPECT_EQ(brush.FTransparency, 300 & 0xFF);
}

// ColorToString and StringToColor invert each other over plain names, system colours with the high
// byte set, and other values written as '$' and eight hex digits. 0x80000000 matches no name, so
// it uses the hex form.
TEST(Settings, ColourTexts) {
  struct Case {
    TColor Color;
    const char* Text;
  } cases[] = {{0x000000, "clBlack"},    {0xFFFFFF, "clWhite"},          {0x0000FF, "clRed"},
               {0x1FFFFFFF, "clNone"},   {static_cast<TColor>(0xFF00000F), "clBtnFace"},
               {0x010203, "$00010203"},  {static_cast<TColor>(0x80000000), "$80000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ColorToString(c.Color), c.Text);
    EXPECT_EQ(StringToColor(c.Text), c.Color);
  }
  // Parsing also takes names in any case and plain decimal numbers; an unknown name starting with
  // cl throws EConvertError.
  EXPECT_EQ(StringToColor("CLRED"), 0x0000FF);
  EXPECT_EQ(StringToColor("255"), 255);
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
}

} // namespace
