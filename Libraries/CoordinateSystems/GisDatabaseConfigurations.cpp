/*
 * Reads and writes the XML configuration document of a database, made of a coordinate reference,
 * generalization parameters and map-axis parameters. TryLoad first sets aside documents with no
 * element, picks the encoding from the bytes, parses them and hands each section to its reader,
 * while ToBytes builds the same element layout and saves it as windows-1251. The three member
 * objects are created in the constructor and are never replaced, so Assign, Reset and loading
 * change them in place and pointers handed out by the accessors stay valid.
 */
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"

#include <string_view>

#include "platform/text/CodePages.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Element and attribute names shared by the reader and the writer; renaming one changes both sides
// of the document format.
constexpr std::string_view XmlConfiguration = "Configuration";
constexpr std::string_view XmlCoordinateReference = "DatabaseCoordinateReference";
constexpr std::string_view XmlBoundingBox = "BoundingBox";
constexpr std::string_view XmlDefinition = "Definition";
constexpr std::string_view XmlGeneralization = "GeneralizationParameters";
constexpr std::string_view XmlAxis = "AxisParameters";
constexpr std::string_view AttrCaption = "caption";
constexpr std::string_view AttrFormat = "format";
constexpr std::string_view AttrSwitchXY = "switchXY";
constexpr std::string_view AttrBoundingBox = "boundingBox";

// Only the four whitespace bytes XML allows between markup.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes hold no element: only a byte-order mark, blanks, the declaration, processing instructions
// and comments. The XML parser refuses such a document; here it is an empty configuration.
bool HasNoElement(std::span<const uint8_t> aBytes) {
  std::string_view text(reinterpret_cast<const char*>(aBytes.data()), aBytes.size());
  // The UTF-8 byte-order mark may come before the declaration.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    while (!text.empty() && IsBlank(static_cast<uint8_t>(text.front())))
      text.remove_prefix(1);
    if (text.empty()) return true;
    std::string_view end;
    if (text.starts_with("<?")) end = "?>";
    else if (text.starts_with("<!--")) end = "-->";
    else return false;
    // The search starts past the two-byte opener, so "<?>" is not read as a closed instruction.
    const size_t pos = text.find(end, 2);
    // An unterminated instruction or comment is not treated as empty; the parser then reads it and
    // reports the fault.
    if (pos == std::string_view::npos) return false;
    text.remove_prefix(pos + end.size());
  }
}

// The document is code page 1251 whatever its declaration says; only one that really is UTF-8 (its mark,
// or bytes that are well-formed UTF-8, which 1251 text with letters practically never is) reads as UTF-8.
std::string_view DocumentEncoding(std::span<const uint8_t> aBytes) {
  const std::string_view text(reinterpret_cast<const char*>(aBytes.data()), aBytes.size());
  return text.starts_with("\xEF\xBB\xBF") || IsValidUtf8(text) ? "UTF-8" : "windows-1251";
}

} // namespace

// Every member object exists from construction on, so the accessors never return nil and Assign
// and Reset need no null checks.
TGisDatabaseConfiguration::TGisDatabaseConfiguration()
    : FCoordinateReference(MakeRef<TCoordinateReference>(TCoordinateReferenceDef())),
      FGeneralizationParameters(MakeRef<TGeneralizationParameters>()),
      FAxisParameters(MakeRef<TProjectMapAxisParameters>()) {}

// Copies into the existing objects rather than sharing them, so the two configurations stay
// independent.
void TGisDatabaseConfiguration::Assign(const TGisDatabaseConfiguration& aConfiguration) {
  FCoordinateReference->Assign(*aConfiguration.FCoordinateReference);
  FGeneralizationParameters->Assign(*aConfiguration.FGeneralizationParameters);
  FAxisParameters->Assign(*aConfiguration.FAxisParameters);
}

// The reference is cleared rather than reset; the two parameter records go back to their defaults.
void TGisDatabaseConfiguration::Reset() {
  FCoordinateReference->Clear();
  FGeneralizationParameters->Reset();
  FAxisParameters->Reset();
}

void TGisDatabaseConfiguration::UpdateCoordinateReference(const TCoordinateReference* aValue) {
  QEL_ASSERT(aValue != nullptr, "TGisDatabaseConfiguration.UpdateCoordinateReference: reference is nil");
  FCoordinateReference->Assign(*aValue);
}

// Replaces only the def; the reference object stays the same.
void TGisDatabaseConfiguration::UpdateCoordinateReference(const TCoordinateReferenceDef& aValue) {
  FCoordinateReference->SetDef(aValue);
}

TFunctionResult TGisDatabaseConfiguration::TryLoad(std::span<const uint8_t> aValue, bool aReset) {
  try {
    // Resetting comes before the emptiness checks, so empty bytes with aReset set still give a
    // default configuration.
    if (aReset) Reset();
    if (aValue.empty()) return TFunctionResult::OkResult();
    // Checked before parsing because the parser raises on such a document, and that error must not
    // reach the caller.
    if (HasNoElement(aValue)) return TFunctionResult::OkResult("Configuration is empty");
    TXmlDocument doc;
    doc.LoadFromBytes(aValue, DocumentEncoding(aValue));
    const TXmlElement root = doc.DocumentElement();
    if (!root) return TFunctionResult::OkResult("Configuration is empty");
    // The reference is cleared even when aReset is false, so a document without the reference
    // element leaves it cleared. The parameter records, by contrast, keep their values when their
    // elements are absent.
    FCoordinateReference->Clear();
    if (TXmlElement node = root.SelectNode(XmlCoordinateReference)) ReadCoordinateReference(node);
    // Passing false does not keep old values: absent attributes still take the defaults of
    // LoadFromXML.
    if (TXmlElement node = root.SelectNode(XmlGeneralization)) FGeneralizationParameters->LoadFromXML(node, false);
    if (TXmlElement node = root.SelectNode(XmlAxis)) FAxisParameters->LoadFromXML(node, false);
    return TFunctionResult::OkResult();
  } catch (const std::exception& e) {
    return TFunctionResult::ErrorResult(e.what());
  }
}

void TGisDatabaseConfiguration::ReadCoordinateReference(const TXmlElement& aNode) {
  // Cleared first, so a missing "Definition" element leaves an empty reference rather than the
  // previous one.
  FCoordinateReference->Clear();
  const TXmlElement definition = aNode.SelectNode(XmlDefinition);
  if (!definition) return;
  TCoordinateReferenceDef def;
  def.Clear();
  def.SetFormat(definition.GetAttr(AttrFormat));
  def.FSwitchXY = definition.GetBoolAttr(AttrSwitchXY, false);
  // A box from the attribute can be replaced later by the BoundingBox element of the outer node.
  if (definition.HasAttr(AttrBoundingBox)) def.TryParseBbox(definition.GetAttr(AttrBoundingBox));
  def.FParameters = definition.Text();
  // The element's own caption and axis swap replace those of "Definition", also when absent.
  def.FCaption = aNode.GetAttr(AttrCaption);
  def.FSwitchXY = aNode.GetBoolAttr(AttrSwitchXY, false);
  // The child element wins over the "Definition" attribute whenever it is present.
  if (const TXmlElement box = aNode.SelectNode(XmlBoundingBox)) def.TryParseBbox(box.Text());
  FCoordinateReference->SetDef(def);
}

// The element order here (box, then Definition, then the two parameter sections) is the layout
// ReadCoordinateReference and TryLoad expect.
std::vector<uint8_t> TGisDatabaseConfiguration::ToBytes() const {
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement(XmlConfiguration);
  const TCoordinateReferenceDef& def = FCoordinateReference->Def();
  TXmlElement reference = root.AppendElement(XmlCoordinateReference);
  // The caption comes from the reference object, not from the def's own field.
  reference.SetAttr(AttrCaption, FCoordinateReference->Caption());
  // Written only when set; the reader defaults to false, so a false value round-trips.
  if (def.FSwitchXY) reference.SetAttr(AttrSwitchXY, "1");
  // Omitted when invalid, so reading the document back leaves the box unset.
  if (def.FBoundingBoxValid) reference.AppendElement(XmlBoundingBox).SetText(def.FBoundingBox.ToString());
  TXmlElement definition = reference.AppendElement(XmlDefinition);
  definition.SetAttr(AttrFormat, def.FFormat);
  definition.SetText(def.FParameters);
  TXmlElement generalization = FGeneralizationParameters->ToXML(XmlGeneralization);
  root.AppendChild(generalization);
  TXmlElement axis = FAxisParameters->ToXML(XmlAxis);
  root.AppendChild(axis);
  return doc.SaveToBytes("windows-1251");
}
