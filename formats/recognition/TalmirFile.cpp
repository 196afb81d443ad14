#include "formats/recognition/TalmirFile.h"

#include <iterator>
#include <vector>

#include "formats/recognition/EKptFileInfoData.h"
#include "formats/recognition/KPTFileInfoData.h"
#include "formats/recognition/KVOKSFileInfoData.h"
#include "formats/recognition/KpzuFileInfoData.h"
#include "formats/recognition/KvzuFileInfoData.h"
#include "formats/recognition/ListForRatingFileInfo.h"
#include "formats/recognition/SchemaParcelsFileInfoData.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"

namespace {

// One kind of stylesheet href: up to two portal paths and a local file name.
struct TStylesheetRow {
  const char* PortalPath1;
  const char* PortalPath2;
  const char* LocalName;
  TTalmirFileType Kind;
  const char* Version;
};

// In the order of comparison; the first equal text decides.
const TStylesheetRow kStylesheetRows[] = {
    {"/xsl/GKN/KPT/10/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/10/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_10_Common.xsl", tmftKpt, "10"},
    {"/xsl/GKN/KPT_b/10/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT_b/10/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_b_10_Common.xsl", tmftKpt, "10"},
    {"/xsl/GKN/KPT/09/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/09/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_09_Common.xsl", tmftKpt, "09"},
    {"/xsl/GKN/KPT/08/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/08/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_08_Common.xsl", tmftKpt, "08"},
    {"/xsl/GKN/KPT/07/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/07/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_07_Common.xsl", tmftKpt, "07"},
    {"/xsl/GKN/KPT/06/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/06/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_06_Common.xsl", tmftKpt, "06"},
    {"/xsl/GKN/KPT/05/common.xsl", "/xsl/EGRP/Reestr_Extract_Gkn/KPT/05/Common.xsl",
     "EGRP_Reestr_Extract_Gkn_KPT_05_Common.xsl", tmftKpt, "05"},
    {"/xsl/GKN/Vidimus/07/common.xsl", "/xsl/EGRP/Reestr_Extract_Big/ZU/07/Common.xsl",
     "EGRP_Reestr_Extract_Big_ZU_07_Common.xsl", tmftKvzu, "07"},
    {"/xsl/GKN/Vidimus/06/common.xsl", nullptr, nullptr, tmftKvzu, "06"},
    {"/xsl/GKN/Vidimus/05/common.xsl", nullptr, nullptr, tmftKvzu, "05"},
    // The passport extract's readers are those of version 06, though its hrefs name 07.
    {"/xsl/EGRP/Reestr_Extract_Gkn/ZU/07/Common.xsl", nullptr, "EGRP_Reestr_Extract_Gkn_ZU_07_Common.xsl",
     tmftKpzu, "06"},
};

struct TStylesheetText {
  std::string UpperText; // the whole instruction data, upper-cased
  TTalmirFileType Kind;
  const char* Version;
};

const std::vector<TStylesheetText>& StylesheetTexts() {
  static const std::vector<TStylesheetText> texts = [] {
    std::vector<TStylesheetText> result;
    auto add = [&result](const std::string& aHref, const TStylesheetRow& aRow) {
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

template <class T> TRef<TTalmirFileInfoData> NewInfoData() {
  return MakeRef<T>();
}

struct TInfoDataRow {
  TTalmirFileType Kind;
  const char* Version;
  TRef<TTalmirFileInfoData> (*Create)();
};

const TInfoDataRow kInfoDataRows[] = {
    {tmftKpt, "10", &NewInfoData<TKPTFile10InfoData>},
    {tmftKpt, "09", &NewInfoData<TKPTFile9InfoData>},
    {tmftKpt, "08", &NewInfoData<TKPTFile8InfoData>},
    {tmftKpt, "07", &NewInfoData<TKPTFile7InfoData>},
    {tmftKpt, "06", &NewInfoData<TKPTFile6InfoData>},
    {tmftKpt, "05", &NewInfoData<TKPTFile5InfoData>},
    {tmftKvzu, "07", &NewInfoData<TKvzuFile7InfoData>},
    {tmftKvzu, "06", &NewInfoData<TKvzuFile6InfoData>},
    {tmftKvzu, "05", &NewInfoData<TKvzuFile5InfoData>},
    {tmftKpzu, "06", &NewInfoData<TKpzuFile6InfoData>},
    {tmftSchemaParcels, "01", &NewInfoData<TSchemaParcelsFile01InfoData>},
    {tmftEKpt, "01", &NewInfoData<TEKptFile01InfoData>},
    {tmftEvonzu, "01", &NewInfoData<TEvonzuFile01InfoData>},
    {tmftEvonz, "01", &NewInfoData<TEvonzFile01InfoData>},
    {tmftEvons, "01", &NewInfoData<TEvonsFile01InfoData>},
    {tmftEvohzu, "01", &NewInfoData<TEvohzuFile01InfoData>},
    {tmftEvohz, "01", &NewInfoData<TEvohzFile01InfoData>},
    {tmftEvohs, "01", &NewInfoData<TEvohsFile01InfoData>},
    {tmftKvoks, "03", &NewInfoData<TKVOKSFile3InfoData>},
    {tmftLfr, "05", &NewInfoData<TListForRatingFile05InfoData>},
    {tmftLfr, "05.1", &NewInfoData<TListForRatingFile05InfoData>},
    {tmftLfr, "05.2", &NewInfoData<TListForRatingFile05InfoData>},
};

// Recognition reads as far as the file is well-formed; the error is kept, not raised.
class TQuietParseErrors {
public:
  explicit TQuietParseErrors(TXMLSeqParser& aParser)
      : FSettings(aParser.ReaderSettings()), FOld(FSettings.RaiseParseErrors) {
    FSettings.RaiseParseErrors = false;
  }
  ~TQuietParseErrors() { FSettings.RaiseParseErrors = FOld; }
  TQuietParseErrors(const TQuietParseErrors&) = delete;
  TQuietParseErrors& operator=(const TQuietParseErrors&) = delete;

private:
  TXMLReaderSettings& FSettings;
  bool FOld;
};

} // namespace

std::string FileTypeCaption(TTalmirFileType aType) {
  static const char* const captions[] = {"",          "Неизвестный", "КПТ",    "КВЗУ",  "КПЗУ",  "",
                                         "Схема КПТ", "ЭКПТ",        "ЭВОНЗУ", "ЭВОНЗ", "ЭВОНС", "ЭВОХЗУ",
                                         "ЭВОХЗ",     "ЭВОХС",       "КВОКС",  "ПОН"};
  static_assert(std::size(captions) == tmftLfr + 1);
  return aType <= tmftLfr ? captions[aType] : "";
}

TTalmirFile::TTalmirFile() = default;

TTalmirFile::TTalmirFile(std::string aFilename) : FFilename(std::move(aFilename)) {}

TTalmirFile::~TTalmirFile() = default;

void TTalmirFile::EnsureXmlSeqParser(const std::string& aFileName) {
  FXmlSeqParser.ReaderSettings().BreakReading = brNone;
  FXmlSeqParser.InitFile(aFileName);
}

void TTalmirFile::EnsureXmlSeqParser(TStream& aStream) {
  FXmlSeqParser.ReaderSettings().BreakReading = brNone;
  FXmlSeqParser.InitStream(aStream);
}

void TTalmirFile::ScanFileInfo() {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(nullptr);
  Restart();
  CreateInfoData();
}

void TTalmirFile::ScanFileInfo(TStream& aStream) {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(&aStream);
  Restart();
  CreateInfoData();
}

void TTalmirFile::Scan() {
  if (FFileType == tmftNone) ScanFileInfo();
  EnsureXmlSeqParser(FFilename);
  LoadData();
}

void TTalmirFile::Scan(TStream& aStream) {
  if (FFileType == tmftNone) ScanFileInfo(aStream);
  EnsureXmlSeqParser(aStream);
  LoadData();
}

void TTalmirFile::DetectFileType() {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(nullptr);
}

void TTalmirFile::DetectStreamFileType(TStream& aStream) {
  TQuietParseErrors quiet(FXmlSeqParser);
  Detect(&aStream);
}

void TTalmirFile::KeepParseError() {
  if (!FParseError.Occurred && FXmlSeqParser.LastError().Occurred) FParseError = FXmlSeqParser.LastError();
}

void TTalmirFile::Restart() {
  KeepParseError();
  if (FSource)
    EnsureXmlSeqParser(*FSource);
  else
    EnsureXmlSeqParser(FFilename);
}

TXMLNodeRef TTalmirFile::FindChildHeader(std::string_view aName) {
  TXMLNodeRef node;
  while (FXmlSeqParser.ReadNextChildHeader(node))
    if (node->NodeName() == aName) return node;
  return TXMLNodeRef();
}

TXMLNodeRef TTalmirFile::ProbeSchemaParcels() {
  Restart();
  if (!FindChildHeader("SchemaParcels")) return TXMLNodeRef();
  return FindChildHeader("eDocument");
}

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
  FParseError = TXMLParseError();
  Restart();
  if (TXMLNodeRef stylesheet = FindChildHeader("xml-stylesheet")) {
    // The instruction decides alone, whether or not its text is known.
    MatchStylesheet(stylesheet);
    KeepParseError();
    return;
  }
  TXMLNodeRef schemaDocument = ProbeSchemaParcels();
  TXMLNodeRef list = schemaDocument ? TXMLNodeRef() : ProbeListForRating();
  if (list) {
    FFileType = tmftLfr;
    FFileVersion = list->GetAttribute("Version");
  } else if (schemaDocument) {
    FFileType = tmftSchemaParcels;
    FFileVersion = schemaDocument->GetAttribute("Version");
  } else {
    FFileType = tmftUnknown;
    FFileVersion = "-1";
    for (const TRootKind& root : kRootKinds) {
      if (HasRootPath(root.RootName)) {
        FFileType = root.Kind;
        FFileVersion = "01";
        break;
      }
    }
  }
  KeepParseError();
}

void TTalmirFile::MatchStylesheet(const TXMLNode* aNode) {
  FFileType = tmftUnknown;
  FFileVersion = "-1";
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
  FInfoData.Reset();
  for (const TInfoDataRow& row : kInfoDataRows) {
    if (row.Kind != FFileType || FFileVersion != row.Version) continue;
    // Held only once read, so that a reading that raises leaves no half-read header behind.
    TRef<TTalmirFileInfoData> infoData = row.Create();
    infoData->LoadFromXml(FXmlSeqParser);
    FInfoData = infoData;
    break;
  }
  KeepParseError();
}
