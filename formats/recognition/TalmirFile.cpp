/*
 * Recognises an agency XML file's kind and schema version, reads its header, and maps each (kind,
 * version) pair to its readers and document class through kFileKinds. Detect restarts the shared
 * parser at the start of the file or stream for every probe. An xml-stylesheet instruction,
 * matched against the texts built from kStylesheetRows, decides alone; without one, the
 * schema-of-parcels, list-for-rating and kRootKinds probes follow in turn. CreateInfoData then
 * finds the pair's row with FindTalmirFileKind and lets its header reader read. During
 * recognition, parse errors are kept quiet by TQuietParseErrors and only the first is kept, while
 * Scan loads the content without that guard.
 */
#include "formats/recognition/TalmirFile.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KVOKSFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/Parcel.h"
#include "formats/evbase/EVBaseFile.h"
#include "formats/recognition/EKptFileInfoData.h"
#include "formats/recognition/KPTFileInfoData.h"
#include "formats/recognition/KVOKSFileInfoData.h"
#include "formats/recognition/KpzuFileInfoData.h"
#include "formats/recognition/KvzuFileInfoData.h"
#include "formats/recognition/ListForRatingFileInfo.h"
#include "formats/recognition/SchemaParcelsFileInfoData.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ObjectPool.h"
#include "platform/rtl/TextCase.h"

using namespace TalmirVersions;

namespace {

// One kind of stylesheet href: up to two portal paths and a local file name.
struct TStylesheetRow {
  // A nil portal path is skipped. A non-nil one is appended to kTalmirPortalAddress to form an
  // href, while LocalName is used as the href bare.
  const char* PortalPath1;
  const char* PortalPath2;
  const char* LocalName;
  TTalmirFileType Kind;
  // Points at one of the TalmirVersions arrays, and is copied into FFileVersion on a match.
  const char* Version;
};

// In the order of comparison; the first equal text decides.
const TStylesheetRow kStylesheetRows[] = {
    {"/xsl/GKN/KPT/10/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/10/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_10_Common.xsl", tmftKpt, k10},
    {"/xsl/GKN/KPT_b/10/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT_b/10/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_b_10_Common.xsl", tmftKpt, k10},
    {"/xsl/GKN/KPT/09/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/09/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_09_Common.xsl", tmftKpt, k09},
    {"/xsl/GKN/KPT/08/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/08/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_08_Common.xsl", tmftKpt, k08},
    {"/xsl/GKN/KPT/07/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/07/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_07_Common.xsl", tmftKpt, k07},
    {"/xsl/GKN/KPT/06/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/06/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_06_Common.xsl", tmftKpt, k06},
    {"/xsl/GKN/KPT/05/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/05/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_05_Common.xsl", tmftKpt, k05},
    {"/xsl/GKN/Vidimus/07/common.xsl", "/xsl/EGRP/Reestr_Extract_Big/ZU/07/Common.xsl",
     "EGRP_Reestr_Extract_Big_ZU_07_Common.xsl", tmftKvzu, k07},
    {"/xsl/GKN/Vidimus/06/common.xsl", nullptr, nullptr, tmftKvzu, k06},
    {"/xsl/GKN/Vidimus/05/common.xsl", nullptr, nullptr, tmftKvzu, k05},
    // The passport extract's readers are those of version 06, though its hrefs name 07.
    {"/xsl/EGRP/Reestr_Extract_Gkn/ZU/07/Common.xsl", nullptr, "EGRP_Reestr_Extract_Gkn_ZU_07_Common.xsl",
     tmftKpzu, k06},
};

// One complete instruction text per href, prepared once so that matching is a plain string
// comparison against the upper-cased instruction data.
struct TStylesheetText {
  std::string UpperText; // the whole instruction data, upper-cased
  TTalmirFileType Kind;
  const char* Version;
};

// Built once, on the first call, in kStylesheetRows order. Each row gives its PortalPath1 href,
// then its PortalPath2 href, then its local name, skipping nils. The eleven rows give twenty-eight
// texts: three for each of the seven plan rows, three, one and one for the land-plot extract rows,
// and two for the passport extract row.
const std::vector<TStylesheetText>& StylesheetTexts() {
  static const std::vector<TStylesheetText> texts = [] {
    std::vector<TStylesheetText> result;
    auto add = [&result](const std::string& aHref, const TStylesheetRow& aRow) {
      // After upper-casing, the text must equal the instruction's data character for character:
      // type first, one space, double quotes. Upper-casing makes case alone irrelevant, but a
      // single quote, an extra space or the attributes in another order no longer match.
      result.push_back({UpperCase("type=\"text/xsl\" href=\"" + aHref + "\""), aRow.Kind, aRow.Version});
    };
    for (const TStylesheetRow& row : kStylesheetRows) {
      for (const char* path : {row.PortalPath1, row.PortalPath2})
        if (path) add(std::string(kTalmirPortalAddress) + path, row);
      if (row.LocalName) add(row.LocalName, row);
    }
    return result;
  }();
  return texts;
}

// Name of a document element, tested whole by HasRootPath. UnreadAgencyKindName also cuts it at
// its last underscore.
struct TRootKind {
  const char* RootName;
  TTalmirFileType Kind;
};

// Tested in this order when the file has no stylesheet instruction; each gives version "01".
const TRootKind kRootKinds[] = {
    {"extract_cadastral_plan_territory", tmftEKpt},  {"extract_about_property_construction", tmftEvons},
    {"extract_about_property_build", tmftEvonz},     {"extract_about_property_land", tmftEvonzu},
    {"extract_base_params_construction", tmftEvohs}, {"extract_base_params_build", tmftEvohz},
    {"extract_base_params_land", tmftEvohzu},
};

// These factories supply the function-pointer fields of kFileKinds. Header makes a header reader,
// Document makes a document given the file name, and New makes a T held as a reference to TBase.
template <class T> TRef<TTalmirFileInfoData> Header() {
  return MakeRef<T>();
}

template <class T> TRef<TTalmirFile> Document(std::string aFilename) {
  return MakeRef<T>(std::move(aFilename));
}

template <class TBase, class T> TRef<TBase> New() {
  return MakeRef<T>();
}

// These constants name New instantiations so that table rows stay short; each matches the type of
// FCreateParcel or FCreateOffspringParcel.
template <class T> constexpr auto Parcel = &New<TParcel, T>;
template <class T> constexpr auto Offspring = &New<TOffspringParcel, T>;

using namespace EVBaseFile;
using KVOKSFile::TKVOKSFile;

// One row per (kind, version) pair that recognition can give, and one per kind for its other versions
// (FVersion nil): those have no header and keep only the readers that the kind uses whatever its
// version. The rows of a kind share their document class and import routine.
const TTalmirFileKind kFileKinds[] = {
    // kind, version, header, document, blocks, parcel, offspring parcel, spatials, import routine
    {tmftKpt, k10, &Header<TKPTFile10InfoData>, &Document<TKptFile>, &kCadastralBlocks10, Parcel<TKptParcel10>,
     Offspring<TKptParcel10>, &kKptEntitySpatials10, tirKpt},
    {tmftKpt, k09, &Header<TKPTFile9InfoData>, &Document<TKptFile>, &kCadastralBlocks09, Parcel<TKptParcel09>,
     Offspring<TKptParcel09>, &kKptEntitySpatials09, tirKpt},
    {tmftKpt, k08, &Header<TKPTFile8InfoData>, &Document<TKptFile>, &kCadastralBlocks08, Parcel<TKptParcel08>,
     Offspring<TKptParcel08>, &kKptEntitySpatials08, tirKpt},
    {tmftKpt, k07, &Header<TKPTFile7InfoData>, &Document<TKptFile>, nullptr, nullptr, nullptr, nullptr, tirKpt},
    {tmftKpt, k06, &Header<TKPTFile6InfoData>, &Document<TKptFile>, nullptr, nullptr, nullptr, nullptr, tirKpt},
    {tmftKpt, k05, &Header<TKPTFile5InfoData>, &Document<TKptFile>, nullptr, nullptr, nullptr, nullptr, tirKpt},
    {tmftKpt, nullptr, nullptr, &Document<TKptFile>, nullptr, nullptr, nullptr, nullptr, tirKpt},
    {tmftKvzu, k07, &Header<TKvzuFile7InfoData>, &Document<TKvzuFile>, nullptr, Parcel<TKvzuParcel07>,
     Offspring<TKvzuOffspringParcel06>, &kKvzuEntitySpatials06, tirKvzu},
    {tmftKvzu, k06, &Header<TKvzuFile6InfoData>, &Document<TKvzuFile>, nullptr, Parcel<TKvzuParcel06>,
     Offspring<TKvzuOffspringParcel06>, &kKvzuEntitySpatials06, tirKvzu},
    {tmftKvzu, k05, &Header<TKvzuFile5InfoData>, &Document<TKvzuFile>, nullptr, nullptr,
     Offspring<TKvzuOffspringParcel06>, &kKvzuEntitySpatials06, tirKvzu},
    {tmftKvzu, nullptr, nullptr, &Document<TKvzuFile>, nullptr, nullptr, Offspring<TKvzuOffspringParcel06>,
     &kKvzuEntitySpatials06, tirKvzu},
    {tmftKpzu, k06, &Header<TKpzuFile6InfoData>, &Document<TKpzuFile>, nullptr, nullptr, nullptr,
     &kKpzuEntitySpatials06, tirKpzu},
    {tmftKpzu, nullptr, nullptr, &Document<TKpzuFile>, nullptr, nullptr, nullptr, &kKpzuEntitySpatials06, tirKpzu},
    {tmftSchemaParcels, k01, &Header<TSchemaParcelsFile01InfoData>, &Document<TSchemaParcelsFile>, nullptr,
     Parcel<TSchemaParcelsParcel01>, nullptr, &kSchemaParcelsEntitySpatials01, tirSchemaParcels},
    {tmftSchemaParcels, nullptr, nullptr, &Document<TSchemaParcelsFile>, nullptr, nullptr, nullptr,
     &kSchemaParcelsEntitySpatials01, tirSchemaParcels},
    {tmftEKpt, k01, &Header<TEKptFile01InfoData>, &Document<TEKptFile>, &kCadastralBlocks01, Parcel<TEKptParcel01>,
     nullptr, &kEKptEntitySpatials01, tirEKpt},
    {tmftEKpt, nullptr, nullptr, &Document<TEKptFile>, nullptr, nullptr, nullptr, nullptr, tirEKpt},
    {tmftEvonzu, k01, &Header<TEvonzuFile01InfoData>, &Document<TExtractAboutPropertyLandFile>, nullptr, nullptr,
     nullptr, nullptr, tirAboutPropertyLand},
    {tmftEvonzu, nullptr, nullptr, &Document<TExtractAboutPropertyLandFile>, nullptr, nullptr, nullptr, nullptr,
     tirAboutPropertyLand},
    {tmftEvonz, k01, &Header<TEvonzFile01InfoData>, &Document<TExtractAboutPropertyBuildFile>, nullptr, nullptr,
     nullptr, nullptr, tirAboutPropertyBuild},
    {tmftEvonz, nullptr, nullptr, &Document<TExtractAboutPropertyBuildFile>, nullptr, nullptr, nullptr, nullptr,
     tirAboutPropertyBuild},
    {tmftEvons, k01, &Header<TEvonsFile01InfoData>, &Document<TExtractAboutPropertyConstructionFile>, nullptr,
     nullptr, nullptr, nullptr, tirAboutPropertyConstruction},
    {tmftEvons, nullptr, nullptr, &Document<TExtractAboutPropertyConstructionFile>, nullptr, nullptr, nullptr,
     nullptr, tirAboutPropertyConstruction},
    {tmftEvohzu, k01, &Header<TEvohzuFile01InfoData>, &Document<TExtractBaseParamsLandFile>, nullptr, nullptr,
     nullptr, nullptr, tirBaseParamsLand},
    {tmftEvohzu, nullptr, nullptr, &Document<TExtractBaseParamsLandFile>, nullptr, nullptr, nullptr, nullptr,
     tirBaseParamsLand},
    {tmftEvohz, k01, &Header<TEvohzFile01InfoData>, &Document<TExtractBaseParamsBuildFile>, nullptr, nullptr,
     nullptr, nullptr, tirBaseParamsBuild},
    {tmftEvohz, nullptr, nullptr, &Document<TExtractBaseParamsBuildFile>, nullptr, nullptr, nullptr, nullptr,
     tirBaseParamsBuild},
    {tmftEvohs, k01, &Header<TEvohsFile01InfoData>, &Document<TExtractBaseParamsConstructionFile>, nullptr,
     nullptr, nullptr, nullptr, tirBaseParamsConstruction},
    {tmftEvohs, nullptr, nullptr, &Document<TExtractBaseParamsConstructionFile>, nullptr, nullptr, nullptr, nullptr,
     tirBaseParamsConstruction},
    // Recognition never gives this kind; the row serves a caller that sets it.
    {tmftKvoks, k03, &Header<TKVOKSFile3InfoData>, &Document<TKVOKSFile>, nullptr, nullptr, nullptr, nullptr,
     tirNone},
    {tmftKvoks, nullptr, nullptr, &Document<TKVOKSFile>, nullptr, nullptr, nullptr, nullptr, tirNone},
    {tmftLfr, k05, &Header<TListForRatingFile05InfoData>, &Document<TListForRatingFile>, nullptr,
     Parcel<TParcelLfr05>, nullptr, nullptr, tirListForRating},
    {tmftLfr, k05_1, &Header<TListForRatingFile05InfoData>, &Document<TListForRatingFile>, nullptr,
     Parcel<TParcelLfr05>, nullptr, nullptr, tirListForRating},
    {tmftLfr, k05_2, &Header<TListForRatingFile05InfoData>, &Document<TListForRatingFile>, nullptr,
     Parcel<TParcelLfr05>, nullptr, nullptr, tirListForRating},
    {tmftLfr, nullptr, nullptr, &Document<TListForRatingFile>, nullptr, nullptr, nullptr, nullptr, tirListForRating},
};

// Recognition reads as far as the file is well-formed; the error is kept, not raised.
class TQuietParseErrors {
public:
  // Turns error raising off on the parser's settings for the guard's lifetime and restores the
  // earlier value on destruction, also when an exception unwinds past it. Nested guards restore in
  // reverse order, so the outermost value comes back last.
  explicit TQuietParseErrors(TXMLSeqParser& aParser)
      : FSettings(aParser.ReaderSettings()), FOld(FSettings.RaiseParseErrors) {
    FSettings.RaiseParseErrors = false;
  }
  ~TQuietParseErrors() { FSettings.RaiseParseErrors = FOld; }
  // Copying is deleted so that no second object restores the setting a second time or later than
  // intended.
  TQuietParseErrors(const TQuietParseErrors&) = delete;
  TQuietParseErrors& operator=(const TQuietParseErrors&) = delete;

private:
  // Refers into the parser's settings, so the guard must not outlive the parser.
  TXMLReaderSettings& FSettings;
  bool FOld;
};

} // namespace

// Views the static table, so the span stays valid for the whole run.
std::span<const TTalmirFileKind> TalmirFileKinds() {
  return kFileKinds;
}

// Returns at once on a row whose version equals aVersion as text; otherwise it holds the kind's
// nil-version row for the end. Example: (tmftKpt, "09") gives the 09 row; (tmftKpt, "11") and
// (tmftKpt, "9") give the KPT row for other versions; tmftUnknown meets no row and gives nil.
const TTalmirFileKind* FindTalmirFileKind(TTalmirFileType aKind, std::string_view aVersion) {
  const TTalmirFileKind* otherVersions = nullptr;
  for (const TTalmirFileKind& row : kFileKinds) {
    if (row.FKind != aKind) continue;
    if (!row.FVersion)
      otherVersions = &row;
    else if (row.FVersion == aVersion)
      return &row;
  }
  return otherVersions;
}

// Gives nil both when the pair has no row and when its row has no document factory; otherwise the
// factory passes the file name to the class's constructor.
TRef<TTalmirFile> CreateTalmirDocument(TTalmirFileType aKind, std::string_view aVersion, std::string aFilename) {
  const TTalmirFileKind* kind = FindTalmirFileKind(aKind, aVersion);
  if (!kind || !kind->FCreateDocument) return {};
  return kind->FCreateDocument(std::move(aFilename));
}

// Indexed by the enum's value, so the entries must follow the enum's order; the empty entries
// stand at tmftNone and tmftKp.
std::string FileTypeCaption(TTalmirFileType aType) {
  static const char* const captions[] = {"",          "Неизвестный", "КПТ",    "КВЗУ",  "КПЗУ",  "",
                                         "Схема КПТ", "ЭКПТ",        "ЭВОНЗУ", "ЭВОНЗ", "ЭВОНС", "ЭВОХЗУ",
                                         "ЭВОХЗ",     "ЭВОХС",       "КВОКС",  "ПОН"};
  // The build fails when a kind is added after tmftLfr and no caption is added with it.
  static_assert(std::size(captions) == tmftLfr + 1);
  // A value above tmftLfr gives an empty caption rather than an index past the array.
  return aType <= tmftLfr ? captions[aType] : "";
}

std::string ImportedKindsText() {
  std::vector<std::string> kinds;
  // Walks kFileKinds in runs of equal kind, so it relies on the rows of a kind standing together;
  // an outer step ends where the inner loop stopped.
  for (auto row = std::begin(kFileKinds); row != std::end(kFileKinds);) {
    const TTalmirFileType kind = row->FKind;
    std::string first, last;
    int versions = 0;
    for (; row != std::end(kFileKinds) && row->FKind == kind; ++row) {
      // Rows for other versions, and rows of kinds that nothing imports (tmftKvoks), do not count,
      // so a kind none of whose rows count is left out.
      if (row->FImportRoutine == tirNone || !row->FVersion) continue;
      // The first counted row sets first whatever it holds. String order suits these zero-padded
      // versions: the list for rating's "05" < "05.1" < "05.2" gives 05–05.2, and the plan runs
      // from "05" to "10".
      if (versions++ == 0 || row->FVersion < first) first = row->FVersion;
      if (last < row->FVersion) last = row->FVersion;
    }
    // A kind with a single counted version, such as EKpt with only 01, shows its caption without a
    // range.
    if (versions > 0)
      kinds.push_back(FileTypeCaption(kind) + (versions > 1 ? " (" + first + "–" + last + ")" : ""));
  }
  std::string text;
  // Puts nothing before the first caption, the conjunction before the last and commas elsewhere:
  // A, B, C give "A, B" followed by the conjunction and C. One caption gives itself and none gives
  // an empty string.
  for (size_t i = 0; i < kinds.size(); ++i)
    text += (i == 0 ? "" : i + 1 == kinds.size() ? " и " : ", ") + kinds[i];
  return text;
}

// Uses a parser of its own with errors not raised and reads only the first element header, which
// is the document element. An exception while opening or reading gives an empty name.
std::string UnreadAgencyKindName(const std::string& aFileName) {
  TXMLSeqParser parser;
  parser.ReaderSettings().RaiseParseErrors = false;
  TXMLNodeRef root;
  try {
    parser.InitFile(aFileName);
    if (!parser.ReadNextChildElementHeader(root)) return {};
  } catch (const Exception&) {
    return {};
  }
  std::string name(root->NodeName());
  // Drops a namespace prefix: for "ns:KVOKS" find gives 2 and three characters go. Without a
  // colon, find gives npos, npos + 1 wraps to 0, and nothing is erased.
  name.erase(0, name.find(':') + 1);
  // The capital-construction extract and passport of the older schema: a building, a construction, a room.
  for (const char* older : {"KVOKS", "KPOKS"})
    if (name == older) return name;
  // Every known root is tested before the flag is used, so an exact match met after a stem match
  // still gives an empty answer.
  bool agencys = false;
  for (const TRootKind& known : kRootKinds) {
    // A kind read in another form than this file's is not a kind unread.
    if (name == known.RootName) return {};
    // The stem runs up to and including the last underscore: extract_about_property_land gives
    // extract_about_property_. The name must be longer than the stem, so
    // extract_about_property_room is taken but the bare stem is not.
    const std::string_view stem =
        std::string_view(known.RootName).substr(0, std::string_view(known.RootName).rfind('_') + 1);
    agencys = agencys || (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0);
  }
  return agencys ? name : std::string();
}

// Uses a parser of its own and reads only the first child header, which must be the XML
// declaration. A file that starts otherwise, does not open, or raises gives an empty answer.
std::string UnsupportedDeclaredEncoding(const std::string& aFileName) {
  // The reader hands out the declaration as it stands after a byte-order mark, before it parses anything.
  TXMLSeqParser reader;
  reader.ReaderSettings().RaiseParseErrors = false;
  TXMLNodeRef declaration;
  try {
    reader.InitFile(aFileName);
    if (!reader.ReadNextChildHeader(declaration) || declaration->NodeType() != ntXMLDeclaration) return {};
  } catch (const Exception&) {
    return {};
  }
  const std::string name(declaration->GetAttribute("encoding"));
  // A name as XML writes one: a Latin letter, then letters, digits, '.', '_' and '-'.
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // An empty name, or one outside the pattern below, gives an empty answer. The check also keeps
  // quotes and brackets out of the probe text built below, where they would end the attribute
  // early.
  if (name.empty() || !letter(name[0])) return {};
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return {};
  // The reader is asked with a document that holds nothing else to fail on.
  const std::string probe = "<?xml version=\"1.0\" encoding=\"" + name + "\"?><a/>";
  // The probe is read from memory, so the file is not read a second time.
  TMemoryStream stream(std::vector<uint8_t>(probe.begin(), probe.end()));
  TXMLSeqParser parser;
  // Errors stay quiet here as well, so an unsupported encoding shows either as a false read or as
  // an exception, and both are handled below.
  parser.ReaderSettings().RaiseParseErrors = false;
  TXMLNodeRef root;
  try {
    parser.InitStream(stream);
    // A document element that reads means the reader takes the encoding, so the answer is empty; a
    // false read or any exception falls through to returning the name.
    if (parser.ReadNextChildElementHeader(root)) return {};
  } catch (const Exception&) {
  }
  return name;
}

TTalmirFile::TTalmirFile() = default;

TTalmirFile::TTalmirFile(std::string aFilename) : FFilename(std::move(aFilename)) {}

TTalmirFile::~TTalmirFile() = default;

// Sets no reading break and the spatial-unit packing for the kind and version held at the call,
// before InitFile. So Scan's call uses the pair that recognition has just set.
void TTalmirFile::EnsureXmlSeqParser(const std::string& aFileName) {
  FXmlSeqParser.ReaderSettings().BreakReading = brNone;
  PackSpatialUnits(FXmlSeqParser, FFileType, FFileVersion);
  FXmlSeqParser.InitFile(aFileName);
}

// Same settings as the file variant, with the reader started on the stream.
void TTalmirFile::EnsureXmlSeqParser(TStream& aStream) {
  FXmlSeqParser.ReaderSettings().BreakReading = brNone;
  PackSpatialUnits(FXmlSeqParser, FFileType, FFileVersion);
  FXmlSeqParser.InitStream(aStream);
}

// Each step has its own quiet-error guard, so the parser's own setting is back in force between
// them.
void TTalmirFile::ScanFileInfo() {
  DetectFileType();
  ReadInfoData();
}

// Restarts at the start of the source of the last recognition, because header readers expect the
// parser at the document's beginning. After DetectStreamFileType that source is the stream kept in
// FSource, which must still be alive.
void TTalmirFile::ReadInfoData() {
  TQuietParseErrors quiet(FXmlSeqParser);
  Restart();
  CreateInfoData();
}

// A single guard covers both steps; Detect stores the stream in FSource, so Restart reads the
// header from it too.
void TTalmirFile::ScanFileInfo(TStream& aStream) {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(&aStream);
  Restart();
  CreateInfoData();
}

// Recognition runs only while no kind is set, so a kind a caller set (tmftKvoks) is kept. The
// content is then always read from FFilename, whatever source recognition used.
void TTalmirFile::Scan() {
  if (FFileType == tmftNone) ScanFileInfo();
  EnsureXmlSeqParser(FFilename);
  LoadContent();
}

// The stream variant loads from aStream, starting it anew after recognition has read it through
// FSource.
void TTalmirFile::Scan(TStream& aStream) {
  if (FFileType == tmftNone) ScanFileInfo(aStream);
  EnsureXmlSeqParser(aStream);
  LoadContent();
}

void TTalmirFile::LoadContent() {
  // The model's objects and vertex arrays, made to stay, come from blocks of their own.
  TObjectPool pool;
  // Any exception from LoadData is passed on after DescribeValueError has been called with the
  // file name; the bare throw rethrows the same exception, and the pool goes as the stack unwinds.
  try {
    LoadData();
  } catch (...) {
    DescribeValueError(FFilename);
    throw;
  }
}

// A nil stream makes the file the source for this recognition and for every Restart after it.
void TTalmirFile::DetectFileType() {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(nullptr);
}

void TTalmirFile::DetectStreamFileType(TStream& aStream) {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(&aStream);
}

// Only the first error is kept: once FParseError holds one, later errors are ignored until Detect
// clears it.
void TTalmirFile::KeepParseError() {
  if (!FParseError.Occurred && FXmlSeqParser.LastError().Occurred) FParseError = FXmlSeqParser.LastError();
}

void TTalmirFile::Restart() {
  // The error of the reading that ends here is taken before the parser starts again on the same
  // source.
  KeepParseError();
  if (FSource)
    EnsureXmlSeqParser(*FSource);
  else
    EnsureXmlSeqParser(FFilename);
}

// Reads child headers one after another until a name equals aName exactly, prefix included. When
// the headers run out it returns an empty reference, with the parser past everything it read.
TXMLNodeRef TTalmirFile::FindChildHeader(std::string_view aName) {
  TXMLNodeRef node;
  while (FXmlSeqParser.ReadNextChildHeader(node))
    if (node->NodeName() == aName) return node;
  return TXMLNodeRef();
}

// Needs an eDocument child of a SchemaParcels element, searched from the start. A SchemaParcels
// root without eDocument gives an empty reference, and eDocument's Version attribute becomes the
// version.
TXMLNodeRef TTalmirFile::ProbeSchemaParcels() {
  Restart();
  if (!FindChildHeader("SchemaParcels")) return TXMLNodeRef();
  return FindChildHeader("eDocument");
}

// The ListForRating element itself carries the Version attribute that Detect reads.
TXMLNodeRef TTalmirFile::ProbeListForRating() {
  Restart();
  return FindChildHeader("ListForRating");
}

bool TTalmirFile::HasRootPath(std::string_view aName) {
  Restart();
  // The reader answers False as soon as the document element has another name.
  return FXmlSeqParser.GoToPath("/" + std::string(aName));
}

void TTalmirFile::Detect(TStream* aStream) {
  FSource = aStream;
  // Clearing the error first makes the kept error this recognition's own rather than an earlier
  // one's.
  FParseError = TXMLParseError();
  Restart();
  if (TXMLNodeRef stylesheet = FindChildHeader("xml-stylesheet")) {
    // The instruction decides alone, whether or not its text is known.
    MatchStylesheet(stylesheet);
    KeepParseError();
    return;
  }
  // Each probe restarts at the start, so no probe depends on where another stopped. The list probe
  // runs only when no schema-of-parcels document was found.
  TXMLNodeRef schemaDocument = ProbeSchemaParcels();
  TXMLNodeRef list = schemaDocument ? TXMLNodeRef() : ProbeListForRating();
  if (list) {
    FFileType = tmftLfr;
    FFileVersion = list->GetAttribute("Version");
  } else if (schemaDocument) {
    FFileType = tmftSchemaParcels;
    FFileVersion = schemaDocument->GetAttribute("Version");
  } else {
    // Without a probe match, the roots are tried in kRootKinds order and the first present one
    // gives its kind with version 01. None leaves tmftUnknown and kNoVersion.
    FFileType = tmftUnknown;
    FFileVersion = kNoVersion;
    for (const TRootKind& root : kRootKinds) {
      if (HasRootPath(root.RootName)) {
        FFileType = root.Kind;
        FFileVersion = k01;
        break;
      }
    }
  }
  // Keeps an error the last probe met; with tmftUnknown it makes IsBroken report a broken file.
  KeepParseError();
}

void TTalmirFile::MatchStylesheet(const TXMLNode* aNode) {
  FFileType = tmftUnknown;
  FFileVersion = kNoVersion;
  // The kind is reset first, so a miss leaves tmftUnknown and "-1" rather than an earlier kind.
  // The instruction's whole data, upper-cased, must equal a prepared text exactly.
  std::string data = UpperCase(aNode->NodeValue());
  for (const TStylesheetText& text : StylesheetTexts()) {
    if (text.UpperText == data) {
      FFileType = text.Kind;
      FFileVersion = text.Version;
      return;
    }
  }
}

void TTalmirFile::CreateInfoData() {
  // Cleared first, so that a pair without a header reader ends with no header rather than an
  // earlier scan's.
  FInfoData.Reset();
  const TTalmirFileKind* kind = FindTalmirFileKind(FFileType, FFileVersion);
  if (kind && kind->FCreateInfoData) {
    // Held only once read, so that a reading that raises leaves no half-read header behind.
    TRef<TTalmirFileInfoData> infoData = kind->FCreateInfoData();
    infoData->LoadFromXml(FXmlSeqParser);
    FInfoData = infoData;
  }
  // Keeps an error met while the header was read, when recognition met none.
  KeepParseError();
}
