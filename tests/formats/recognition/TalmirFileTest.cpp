#include "formats/recognition/TalmirFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "bench/PlanGenerator.h"
#include "formats/core/NameSpaces.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "tests/formats/ModelTestUtils.h"
#include "tests/formats/PlanStreamReading.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlNodes.h"
#include "tests/QelLib/AllocationCounter.h"

namespace {

std::string DataFile(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/formats/" + aName;
}

TMemoryStream TextStream(std::string_view aText) {
  return TMemoryStream(std::vector<uint8_t>(aText.begin(), aText.end()));
}

// Counts the bytes the readers take from a stream.
class TCountingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* aBuffer, int64_t aCount) override {
    int64_t count = TMemoryStream::Read(aBuffer, aCount);
    FBytesRead += count;
    return count;
  }
  int64_t BytesRead() const { return FBytesRead; }

private:
  int64_t FBytesRead = 0;
};

// Exposes the header creation, so that a pair recognition never yields can be read too.
class TTestFile : public TTalmirFile {
public:
  using TTalmirFile::TTalmirFile;
  void ReadHeader(TTalmirFileType aType, const std::string& aVersion) {
    FFileType = aType;
    FFileVersion = aVersion;
    EnsureXmlSeqParser(FFilename);
    CreateInfoData();
  }
};

// A document class that records where LoadData finds the parser.
class TRootNameFile : public TTalmirFile {
public:
  using TTalmirFile::TTalmirFile;
  std::string FRootName;
  int FLoads = 0;

protected:
  void LoadData() override {
    ++FLoads;
    TXMLNodeRef root;
    FRootName = FXmlSeqParser.ReadNextChildElementHeader(root) ? std::string(root->NodeName()) : "";
    // Reads to the end, so that a broken document raises as it would for a real loader.
    while (FXmlSeqParser.ReadNextChildNode(root)) {
    }
  }
};

// Letters alternately upper- and lower-cased, starting with upper.
std::string MixCase(const std::string& aText) {
  std::string result = aText;
  bool upper = true;
  for (char& c : result) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                : std::tolower(static_cast<unsigned char>(c)));
    upper = !upper;
  }
  return result;
}

std::string WithStylesheet(const std::string& aData, const std::string& aRoot = "extract_base_params_land") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet " + aData + "?>\n<" + aRoot + "/>\n";
}

struct TDetected {
  TTalmirFileType Type;
  std::string Version;
};

TDetected DetectText(const std::string& aText) {
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>();
  TMemoryStream stream = TextStream(aText);
  file->DetectStreamFileType(stream);
  return {file->FFileType, file->FFileVersion};
}

TEST(TalmirFileTest, StylesheetTable) {
  const std::string portal = "https://portal.talmir.ru";
  struct TRow {
    std::vector<std::string> Hrefs;
    TTalmirFileType Type;
    std::string Version;
  };
  std::vector<TRow> rows;
  auto kpt = [&](const std::string& aKind, const std::string& aVersion) {
    rows.push_back({{portal + "/xsl/GKN/" + aKind + "/" + aVersion + "/common.xsl",
                     portal + "/xsl/EGRP/Reestr_Extract_Gkn/" + aKind + "/" + aVersion + "/Common.xsl",
                     "EGRP_Reestr_Extract_Gkn_" + aKind + "_" + aVersion + "_Common.xsl"},
                    tmftKpt,
                    aVersion});
  };
  kpt("KPT", "10");
  kpt("KPT_b", "10");
  for (const char* version : {"09", "08", "07", "06", "05"})
    kpt("KPT", version);
  rows.push_back(
      {{portal + "/xsl/GKN/Vidimus/07/common.xsl", portal + "/xsl/EGRP/Reestr_Extract_Big/ZU/07/Common.xsl",
        "EGRP_Reestr_Extract_Big_ZU_07_Common.xsl"},
       tmftKvzu,
       "07"});
  rows.push_back({{portal + "/xsl/GKN/Vidimus/06/common.xsl"}, tmftKvzu, "06"});
  rows.push_back({{portal + "/xsl/GKN/Vidimus/05/common.xsl"}, tmftKvzu, "05"});
  // The passport extract's hrefs name 07 and give version 06.
  rows.push_back(
      {{portal + "/xsl/EGRP/Reestr_Extract_Gkn/ZU/07/Common.xsl", "EGRP_Reestr_Extract_Gkn_ZU_07_Common.xsl"},
       tmftKpzu,
       "06"});

  int texts = 0;
  for (const TRow& row : rows) {
    for (const std::string& href : row.Hrefs) {
      std::string data = "type=\"text/xsl\" href=\"" + href + "\"";
      for (const std::string& text : {data, MixCase(data), UpperCase(data)}) {
        TDetected detected = DetectText(WithStylesheet(text));
        EXPECT_EQ(detected.Type, row.Type) << text;
        EXPECT_EQ(detected.Version, row.Version) << text;
      }
      ++texts;
    }
  }
  EXPECT_EQ(texts, 28);

  // A stylesheet instruction that matches nothing decides alone: the extract root is never tested.
  const std::string kpt09 = "EGRP_Reestr_Extract_Gkn_KPT_09_Common.xsl";
  for (const std::string& data : std::vector<std::string>{
           "href=\"" + kpt09 + "\" type=\"text/xsl\"",
           "type=\"text/xsl\"  href=\"" + kpt09 + "\"",
           "type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/11/common.xsl\"",
           "type=\"text/xsl\" href=\"http://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"",
           "type=\"text/xsl\" href=\"" + kpt09 + "\" media=\"screen\"",
       }) {
    TDetected detected = DetectText(WithStylesheet(data));
    EXPECT_EQ(detected.Type, tmftUnknown) << data;
    EXPECT_EQ(detected.Version, "-1") << data;
  }
  // Without the instruction the same document is an extract.
  TDetected extract = DetectText("<extract_base_params_land/>");
  EXPECT_EQ(extract.Type, tmftEvohzu);
  EXPECT_EQ(extract.Version, "01");
}

TEST(TalmirFileTest, RootProbes) {
  struct TCase {
    std::string Xml;
    TTalmirFileType Type;
    const char* Version;
  } cases[] = {
      {"<SchemaParcels><eDocument Version=\"01\"/><Document/></SchemaParcels>", tmftSchemaParcels, "01"},
      {"<SchemaParcels><!-- c --><eDocument Version=\"02\"/></SchemaParcels>", tmftSchemaParcels, "02"},
      {"<SchemaParcels><Document/></SchemaParcels>", tmftUnknown, "-1"},
      {"<ListForRating Version=\"05.2\"><ListInfo/></ListForRating>", tmftLfr, "05.2"},
      {"<ListForRating><ListInfo/></ListForRating>", tmftLfr, ""},
      {"<extract_cadastral_plan_territory/>", tmftEKpt, "01"},
      {"<extract_about_property_construction/>", tmftEvons, "01"},
      {"<extract_about_property_build><x/></extract_about_property_build>", tmftEvonz, "01"},
      {"<extract_about_property_land/>", tmftEvonzu, "01"},
      {"<extract_base_params_construction/>", tmftEvohs, "01"},
      {"<extract_base_params_build/>", tmftEvohz, "01"},
      {"<extract_base_params_land/>", tmftEvohzu, "01"},
      // Element names are compared letter for letter; a nested extract element is no root.
      {"<Extract_Base_Params_Land/>", tmftUnknown, "-1"},
      {"<KPT><extract_base_params_land/></KPT>", tmftUnknown, "-1"},
      {"<KVOKS/>", tmftUnknown, "-1"},
  };
  for (const TCase& c : cases) {
    TDetected detected = DetectText(c.Xml);
    EXPECT_EQ(detected.Type, c.Type) << c.Xml;
    EXPECT_EQ(detected.Version, c.Version) << c.Xml;
  }
}

TEST(TalmirFileTest, RecognitionReadsOnlyTheStartOfLargeFiles) {
  // The last root of the probe table, and a stylesheet file: every probe stops at the document
  // element or the first node headers, whatever follows.
  auto large = [](const std::string& aHead, const std::string& aRoot) {
    std::string text = aHead + "<" + aRoot + ">";
    while (text.size() < 8 * 1024 * 1024)
      text += "<record><object><cad_number>1:2:3</cad_number></object></record>\n";
    return text + "</" + aRoot + ">";
  };
  struct TCase {
    std::string Text;
    TTalmirFileType Type;
  } cases[] = {
      {large("", "extract_base_params_land"), tmftEvohzu},
      {large("<?xml-stylesheet type=\"text/xsl\" href=\"EGRP_Reestr_Extract_Gkn_KPT_09_Common.xsl\"?>",
             "KPT"),
       tmftKpt},
      {large("", "KPT"), tmftUnknown},
  };
  for (const TCase& c : cases) {
    TCountingStream stream(std::vector<uint8_t>(c.Text.begin(), c.Text.end()));
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>();
    file->DetectStreamFileType(stream);
    EXPECT_EQ(file->FFileType, c.Type);
    EXPECT_LT(stream.BytesRead(), 2 * 1024 * 1024);
  }
}

struct THeaderCase {
  const char* File;
  TTalmirFileType Type;
  const char* Version;
  const char* InfoClass;
  const char* CadastralNumber;
  const char* CertificationDocNumber;
  const char* CertificationDocDate;
  const char* CoordSystem;
  const char* DataCreated;
};

// CTest's listing names a case by its fixture file.
void PrintTo(const THeaderCase& aCase, std::ostream* anOut) { *anOut << aCase.File; }

// Kpt08 and Kvzu05 are written in windows-1251, Kvzu06 in UTF-8 with a byte-order mark, the others in
// UTF-8 without one.
const THeaderCase kHeaderCases[] = {
    {"Kpt10.xml", tmftKpt, "10", "TKPTFile10InfoData", "77:01:0004012", "77/17-11245", "2017-05-04",
     "МСК-77 зона 2", ""},
    {"Kpt09.xml", tmftKpt, "09", "TKPTFile9InfoData", "50:20:0010101", "50/14-3", "2014-12-30",
     "МСК-50 зона 1", ""},
    {"Kpt08.xml", tmftKpt, "08", "TKPTFile8InfoData", "66:41:0701045", "66/12-4471", "2012-08-15",
     "МСК-66 зона 1", ""},
    {"Kpt07.xml", tmftKpt, "07", "TKPTFile7InfoData", "69:10:0000021", "69/11-207", "2011-02-17",
     "МСК-69 зона 2", ""},
    {"Kpt06.xml", tmftKpt, "06", "TKPTFile6InfoData", "69:10:0000022", "69/10-96", "2010-06-01",
     "СК кадастрового округа", ""},
    {"Kpt05.xml", tmftKpt, "05", "TKPTFile5InfoData", "69:10:0000023", "69/09-12", "2009-09-09",
     "Без системы координат (05 версия)", ""},
    {"Kvzu07.xml", tmftKvzu, "07", "TKvzuFile7InfoData", "47:07:1044001:310", "47/201/16-91144", "2016-10-20",
     "МСК-47 зона 2", "2009-12-24"},
    // No DateCreatedDoc: versions 06 and 07 never fall back to DateCreated.
    {"Kvzu06.xml", tmftKvzu, "06", "TKvzuFile6InfoData", "23:43:0304017:88", "23/13-150771", "2013-04-02",
     "МСК-23 зона 1", ""},
    // An empty DateCreatedDoc: version 05 takes DateCreated.
    {"Kvzu05.xml", tmftKvzu, "05", "TKvzuFile5InfoData", "61:44:0050706:17", "61/11-12345", "2011-07-19",
     "МСК-61 зона 1", "2005-11-02"},
    {"Kpzu06.xml", tmftKpzu, "06", "TKpzuFile6InfoData", "16:50:110503:41", "16/301/15-524416", "2015-11-23",
     "МСК-16 зона 2", "2003-12-01"},
    {"SchemaParcels01.xml", tmftSchemaParcels, "01", "TSchemaParcelsFile01InfoData", "54:35:071125", "1245-р",
     "2015-03-12", "МСК НСО", ""},
    {"EKpt01.xml", tmftEKpt, "01", "TEKptFile01InfoData", "38:36:000033", "КУВИ-002/2020-21844501",
     "2020-09-14", "", ""},
    {"Evonzu01.xml", tmftEvonzu, "01", "TEvonzuFile01InfoData", "63:01:0253003:519", "КУВИ-001/2019-3021",
     "2019-02-11", "", ""},
    {"Evonz01.xml", tmftEvonz, "01", "TEvonzFile01InfoData", "63:01:0253003:1201", "КУВИ-001/2019-3022",
     "2019-03-12", "", ""},
    {"Evons01.xml", tmftEvons, "01", "TEvonsFile01InfoData", "63:01:0000000:7004", "КУВИ-001/2019-3023",
     "2019-04-13", "", ""},
    {"Evohzu01.xml", tmftEvohzu, "01", "TEvohzuFile01InfoData", "74:36:0419001:27", "КУВИ-002/2020-4031",
     "2020-05-14", "", ""},
    {"Evohz01.xml", tmftEvohz, "01", "TEvohzFile01InfoData", "74:36:0419001:208", "КУВИ-002/2020-4032",
     "2020-06-15", "", ""},
    {"Evohs01.xml", tmftEvohs, "01", "TEvohsFile01InfoData", "74:36:0000000:915", "КУВИ-002/2020-4033",
     "2020-07-16", "", ""},
    // Recognition never yields this kind: the header is read for the pair set by hand.
    {"Kvoks03.xml", tmftKvoks, "03", "TKVOKSFile3InfoData", "77:02:0021010:1044", "77/501/14-112233",
     "2014-02-28", "МСК-77", "2012-07-01"},
    {"Lfr05.xml", tmftLfr, "05.1", "TListForRatingFile05InfoData", "", "A6C0E2B4-3F1D-4C8E-9B7A-12F4D5E6C7B8",
     "2018-01-01", "", ""},
};

class TalmirFileHeaderTest : public ::testing::TestWithParam<THeaderCase> {
protected:
  TTestPrefixes FPrefixes;
};

TEST_P(TalmirFileHeaderTest, ReadsEveryField) {
  const THeaderCase& c = GetParam();
  // At once, and in the import's two steps: the kind first, the header after it.
  for (const bool inSteps : {false, true}) {
    SCOPED_TRACE(inSteps ? "DetectFileType, ReadInfoData" : "ScanFileInfo");
    TRef<TTestFile> file = MakeRef<TTestFile>(DataFile(c.File));
    if (inSteps) {
      file->DetectFileType();
      EXPECT_FALSE(file->FInfoData);
      file->ReadInfoData();
    } else {
      file->ScanFileInfo();
    }
    if (c.Type == tmftKvoks) {
      EXPECT_EQ(file->FFileType, tmftUnknown);
      EXPECT_FALSE(file->FInfoData);
      file->ReadHeader(c.Type, c.Version);
    }
    EXPECT_FALSE(file->ParseError().Occurred) << file->ParseError().Message;
    EXPECT_EQ(file->FFileType, c.Type);
    EXPECT_EQ(file->FFileVersion, c.Version);
    ASSERT_TRUE(file->FInfoData);
    const TTalmirFileInfoData& info = *file->FInfoData;
    EXPECT_EQ(info.ClassName(), c.InfoClass);
    EXPECT_EQ(info.FCadastralNumber, c.CadastralNumber);
    EXPECT_EQ(info.FCertificationDocNumber, c.CertificationDocNumber);
    EXPECT_EQ(info.FCertificationDocDate, c.CertificationDocDate);
    EXPECT_EQ(info.FCoordSystem, c.CoordSystem);
    EXPECT_EQ(info.FDataCreated, c.DataCreated);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TalmirFileHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<THeaderCase>& anInfo) {
                           std::string name = anInfo.param.File;
                           return name.substr(0, name.find('.'));
                         });

TEST(TalmirFileTest, BrokenFilesKeepTheirError) {
  struct TCase {
    const char* File;
    TTalmirFileType Type;
    const char* Version;
    const char* CadastralNumber; // nil: no header object
  } cases[] = {
      // The error lies in the header, after the document element named the kind.
      {"Malformed.xml", tmftEvohz, "01", ""},
      // The stylesheet instruction and the first block lie before the cut.
      {"Truncated.xml", tmftKpt, "10", "77:01:0004012"},
      {"Empty.xml", tmftUnknown, "-1", nullptr},
  };
  for (const TCase& c : cases) {
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>(DataFile(c.File));
    file->ScanFileInfo();
    EXPECT_EQ(file->FFileType, c.Type) << c.File;
    EXPECT_EQ(file->FFileVersion, c.Version) << c.File;
    EXPECT_TRUE(file->ParseError().Occurred) << c.File;
    EXPECT_FALSE(file->ParseError().Message.empty()) << c.File;
    if (!c.CadastralNumber) {
      EXPECT_FALSE(file->FInfoData) << c.File;
      continue;
    }
    ASSERT_TRUE(file->FInfoData) << c.File;
    EXPECT_EQ(file->FInfoData->FCadastralNumber, c.CadastralNumber) << c.File;
    EXPECT_EQ(file->FInfoData->FCertificationDocNumber, "") << c.File;
  }
  TRef<TTalmirFile> malformed = MakeRef<TTalmirFile>(DataFile("Malformed.xml"));
  malformed->ScanFileInfo();
  EXPECT_EQ(malformed->ParseError().Line, 6);

  // Loading a broken file raises; the parser's setting is back after recognition.
  TRef<TRootNameFile> loader = MakeRef<TRootNameFile>(DataFile("Truncated.xml"));
  EXPECT_THROW(loader->Scan(), EXmlParseError);
  EXPECT_EQ(loader->FFileType, tmftKpt);
  EXPECT_TRUE(loader->ParseError().Occurred);

  // A well-formed file of an unknown kind has no error.
  TRef<TTalmirFile> unknown = MakeRef<TTalmirFile>();
  TMemoryStream stream = TextStream("<Other><a/></Other>");
  unknown->ScanFileInfo(stream);
  EXPECT_EQ(unknown->FFileType, tmftUnknown);
  EXPECT_FALSE(unknown->ParseError().Occurred);
}

TEST(TalmirFileTest, UndecodableBytesMakeABrokenFileThatNamesTheirPlace) {
  // UTF-8 plan with 0x98 in a parcel name past everything recognition reads: recognised as what it
  // is; the load ends with an error that names the line, the column and the byte.
  for (bool throughStream : {false, true}) {
    SCOPED_TRACE(throughStream ? "stream" : "file");
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>(DataFile("plans/Kpt10BadByteUtf8.xml"));
    TFileStream stream(file->FFilename, fmOpenRead);
    testing::internal::CaptureStderr();
    if (throughStream)
      file->ScanFileInfo(stream);
    else
      file->ScanFileInfo();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file->FFileType, tmftKpt);
    EXPECT_EQ(file->FFileVersion, "10");
    EXPECT_FALSE(file->IsBroken());
  }
  TRef<TKptFile> utf8 = MakeRef<TKptFile>(DataFile("plans/Kpt10BadByteUtf8.xml"));
  try {
    utf8->Scan();
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 8);
    EXPECT_EQ(e.Column(), 25);
    EXPECT_NE(e.Message().find("0x98"), std::string::npos) << e.Message();
  }

  // A file broken before the document element names its kind is broken, not unknown.
  TRef<TTalmirFile> early = MakeRef<TTalmirFile>();
  TMemoryStream stream = TextStream("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KPT \x98/>");
  early->ScanFileInfo(stream);
  EXPECT_EQ(early->FFileType, tmftUnknown);
  EXPECT_TRUE(early->IsBroken());
  EXPECT_EQ(early->ParseError().Line, 2);

  // windows-1251 plan with that byte in its second parcel name: recognised, and the load ends with an
  // error that names the line, the column and the byte.
  TRef<TKptFile> plan = MakeRef<TKptFile>(DataFile("plans/Kpt09BadByte1251.xml"));
  testing::internal::CaptureStderr();
  try {
    plan->Scan();
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 11);
    EXPECT_EQ(e.Column(), 25);
    EXPECT_NE(e.Message().find("Kpt09BadByte1251.xml\", строка 11, столбец 25"), std::string::npos)
        << e.Message();
    EXPECT_NE(e.Message().find("0x98"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(plan->FFileType, tmftKpt);
  EXPECT_EQ(plan->FFileVersion, "09");
  EXPECT_FALSE(plan->IsBroken());

  // Neither a file of no known kind nor a file whose error lies after what decided its kind is broken.
  TRef<TTalmirFile> unknown = MakeRef<TTalmirFile>();
  TMemoryStream other = TextStream("<Other><a/></Other>");
  unknown->ScanFileInfo(other);
  EXPECT_EQ(unknown->FFileType, tmftUnknown);
  EXPECT_FALSE(unknown->IsBroken());
  TRef<TTalmirFile> truncated = MakeRef<TTalmirFile>(DataFile("Truncated.xml"));
  truncated->ScanFileInfo();
  EXPECT_TRUE(truncated->ParseError().Occurred);
  EXPECT_FALSE(truncated->IsBroken());
  TRef<TTalmirFile> malformed = MakeRef<TTalmirFile>(DataFile("Malformed.xml"));
  malformed->ScanFileInfo();
  EXPECT_TRUE(malformed->ParseError().Occurred);
  EXPECT_FALSE(malformed->IsBroken());
}

// A copy of the fixture aName with the first aFrom replaced by aTo, written to the test's scratch folder
// under aCopy; its text in aText.
std::string BrokenCopy(const std::string& aName, std::string_view aFrom, std::string_view aTo, const std::string& aCopy,
                       std::string& aText) {
  std::ifstream in(DataFile(aName), std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  aText = whole.str();
  const size_t at = aText.find(aFrom);
  if (at == std::string::npos) throw std::runtime_error(std::string("not in the fixture: ") + std::string(aFrom));
  aText.replace(at, aFrom.size(), aTo);
  const std::string path = std::string(QEL_TEST_BINARY_DIR) + "/" + aCopy;
  std::ofstream(path, std::ios::binary) << aText;
  return path;
}

// What loading the file raises; empty when it loads.
std::string LoadError(TTalmirFileType aKind, std::string_view aVersion, const std::string& aPath) {
  try {
    CreateTalmirDocument(aKind, aVersion, aPath)->Scan();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// A number that does not read is told in Russian with its place: the file, the line and column where the
// start tag of the element holding it ends, and the object it belongs to; the same by the whole load and
// by the plan's stream, for a plan of either form and for an extract.
TEST(TalmirFileTest, ABadNumberNamesItsPlace) {
  const struct {
    const char* Name;
    const char* File;
    TTalmirFileType Kind;
    const char* Version;
    const char* From;
    const char* To;
    const char* Element;  // the start of the element that holds the number, after the change
    const char* Object;
    const char* Said;
  } cases[] = {
      {"plan, parcel", "plans/Kpt10.xml", tmftKpt, "10", "<sx:Ordinate X=\"100,5\"", "<sx:Ordinate X=\"x100,5\"",
       "<sx:Ordinate X=\"x100,5\"", "77:01:0001001:1", "значение \"x100,5\" не является числом"},
      {"plan, missing ordinate", "plans/Kpt10.xml", tmftKpt, "10", "X=\"110\" Y=\"210\"", "X=\"110\"",
       "<sx:Ordinate X=\"110\"", "77:01:0001001:1", "число не указано"},
      {"plan, realty object", "plans/Kpt10.xml", tmftKpt, "10", "X=\"101\" Y=\"201\"", "X=\"101\" Y=\"inf\"",
       "<sx:Ordinate X=\"101\"", "77:01:0001001:1010", "значение \"inf\" не является числом"},
      {"plan, block's survey point", "plans/Kpt10.xml", tmftKpt, "10", "<OrdX>12345,67", "<OrdX>12345,67x",
       "<OrdX>12345,67x", "77:01:0001001", "значение \"12345,67x\" не является числом"},
      {"unified plan", "plans/EKpt01.xml", tmftEKpt, "01", "<x>1,5</x>", "<x>x1,5</x>", "<x>x1,5</x>",
       "38:36:000033:10", "значение \"x1,5\" не является числом"},
      {"land-plot extract", "landplots/Kvzu07.xml", tmftKvzu, "07", "X=\"15\" Y=\"30\"", "X=\"15\" Y=\"3 0\"",
       "<S7:Ordinate X=\"15\"", "47:07:1044001:310", "значение \"3 0\" не является числом"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text;
    const std::string path = BrokenCopy(c.File, c.From, c.To, "BadNumber.xml", text);
    // The start tag ends at its '>', or at the '/' of "/>".
    size_t end = text.find('>', text.find(c.Element));
    if (text[end - 1] == '/') --end;
    const size_t lineStart = text.rfind('\n', end) + 1;
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + end, '\n')) + 1;
    const int column = static_cast<int>(Utf8Length(std::string_view(text).substr(lineStart, end - lineStart))) + 1;
    const std::string expected = "Ошибка данных в файле \"" + path + "\", строка " + std::to_string(line) +
                                 ", столбец " + std::to_string(column) + " (объект " + c.Object + "): " + c.Said;
    EXPECT_EQ(LoadError(c.Kind, c.Version, path), expected);
    if (TPlanStream::CanRead(c.Kind, c.Version)) EXPECT_EQ(PlanStreamError(path, c.Kind, c.Version), expected);
  }
}

// Malformed XML is told in Russian, with the names the parser gives and none of its English; the
// reader's own refusals are its words alone.
TEST(TalmirFileTest, MalformedXmlIsToldInRussian) {
  const struct {
    const char* From;
    const char* To;
    const char* Said;  // how what is told begins; nil: the reader's own words
  } cases[] = {
      {"</Name>", "</Nam>", "закрывающий тег </Nam> не соответствует открывающему <Name> из строки "},
      {"X=\"110\"", "X=\"1<10\"", "в значении атрибута стоит символ \"<\""},
      {"X=\"110\"", "X=110", "значение атрибута не заключено в кавычки"},
      {"X=\"110\"", "X=\"110\" X=\"111\"", "атрибут X указан дважды"},
      {"<KPT xmlns", "<!DOCTYPE KPT [<!ENTITY e \"x\">]><KPT xmlns", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.To);
    std::string text;
    const std::string path = BrokenCopy("plans/Kpt10.xml", c.From, c.To, "Malformed.xml", text);
    TRef<TKptFile> plan = MakeRef<TKptFile>(path);
    try {
      plan->Scan();
      ADD_FAILURE() << "no error";
    } catch (const EXmlParseError& e) {
      const std::string place = "Ошибка XML в файле \"" + path + "\", строка " + std::to_string(e.Line()) +
                                ", столбец " + std::to_string(e.Column()) + ": ";
      ASSERT_TRUE(e.Message().starts_with(place)) << e.Message();
      const std::string what = e.Message().substr(place.size());
      if (!c.Said) {
        EXPECT_EQ(what, "Объявления сущностей не допускаются");
        continue;
      }
      EXPECT_TRUE(what.starts_with(c.Said)) << what;
      EXPECT_EQ(what.find('('), std::string::npos) << what;
    }
  }
}

TEST(TalmirFileTest, MissingFileRaises) {
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(DataFile("NoSuchFile.xml"));
  try {
    file->ScanFileInfo();
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("NoSuchFile.xml"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(file->FFileType, tmftNone);
  EXPECT_THROW(file->Scan(), EFOpenError);
}

TEST(TalmirFileTest, ScanRecognisesOnlyOnce) {
  // A fresh object recognises first, then loads from the start of the document.
  TRef<TRootNameFile> file = MakeRef<TRootNameFile>(DataFile("Kvzu07.xml"));
  EXPECT_EQ(file->FFileVersion, "-1");
  EXPECT_FALSE(file->FInfoData);
  file->Scan();
  EXPECT_EQ(file->FFileType, tmftKvzu);
  EXPECT_EQ(file->FFileVersion, "07");
  ASSERT_TRUE(file->FInfoData);
  EXPECT_EQ(file->FRootName, "KVZU");

  // A kind set earlier stays: Scan does not recognise again, ScanFileInfo does.
  file->FFileType = tmftKpzu;
  file->FFileVersion = "06";
  file->Scan();
  EXPECT_EQ(file->FFileType, tmftKpzu);
  EXPECT_EQ(file->FFileVersion, "06");
  EXPECT_EQ(file->FLoads, 2);
  file->ScanFileInfo();
  EXPECT_EQ(file->FFileType, tmftKvzu);
  EXPECT_EQ(file->FFileVersion, "07");

  // A plain file object only recognises.
  TRef<TTalmirFile> plain = MakeRef<TTalmirFile>(DataFile("EKpt01.xml"));
  plain->Scan();
  EXPECT_EQ(plain->FFileType, tmftEKpt);
  ASSERT_TRUE(plain->FInfoData);
  EXPECT_EQ(plain->FInfoData->FCadastralNumber, "38:36:000033");
}

// A plan saved with a byte-order mark whose declaration still names windows-1251 is recognised, its
// header read and its content loaded as the mark says: each reads the texts of the plan without the mark.
// A comment makes the file span several input blocks of the reader.
TEST(TalmirFileTest, AByteOrderMarkDecidesTheEncodingOfKindHeaderAndContent) {
  const auto contentLeaves = [](const TTalmirFile& aFile) {
    const TCadastralBlockList& blocks = static_cast<const TKptFile&>(aFile).FCadastralBlocks;
    std::vector<std::string> leaves;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
      for (const std::string& leaf : ModelLeaves(blocks.Items(i)->FParcels)) leaves.push_back(leaf);
      for (const std::string& leaf : ModelLeaves(blocks.Items(i)->FZones)) leaves.push_back(leaf);
    }
    return leaves;
  };
  const std::string original = DataFile("plans/Kpt10.xml");
  TRef<TKptFile> plain = MakeRef<TKptFile>(original);
  plain->Scan();
  ASSERT_TRUE(plain->FInfoData);
  const TTalmirFileInfoData& header = *plain->FInfoData;
  ASSERT_EQ(header.FCoordSystem, "МСК-77");
  const std::vector<std::string> leaves = contentLeaves(*plain);
  ASSERT_NE(std::find(leaves.begin(), leaves.end(), "[0].FLocation.FAddress.FNote=г. Велигорск, ул. Ольховая, д. 7"),
            leaves.end());

  std::ifstream in(original, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string utf8 = "encoding=\"utf-8\"?>";
  ASSERT_EQ(text.find(utf8), 20u);
  text.replace(20, utf8.size(), "encoding=\"windows-1251\"?>\n<!-- " + std::string(100000, '.') + " -->");
  const std::string path = std::string(QEL_TEST_BINARY_DIR) + "/TalmirFileTest.marked.xml";
  for (const auto& [mark, codePage] : {std::pair<std::string, int>{"\xEF\xBB\xBF", CP_UTF8},
                                       {"\xFF\xFE", CP_UTF16LE}, {"\xFE\xFF", CP_UTF16BE}}) {
    SCOPED_TRACE(codePage);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << mark + FromUtf8(text, codePage);
    TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(path);
    probe->ScanFileInfo();
    EXPECT_FALSE(probe->ParseError().Occurred) << probe->ParseError().Message;
    EXPECT_EQ(probe->FFileType, tmftKpt);
    EXPECT_EQ(probe->FFileVersion, "10");
    ASSERT_TRUE(probe->FInfoData);
    EXPECT_EQ(probe->FInfoData->FCadastralNumber, header.FCadastralNumber);
    EXPECT_EQ(probe->FInfoData->FCoordSystem, header.FCoordSystem);
    EXPECT_EQ(probe->FInfoData->FCertificationDocNumber, header.FCertificationDocNumber);
    EXPECT_EQ(probe->FInfoData->FCertificationDocDate, header.FCertificationDocDate);
    TRef<TTalmirFile> document = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, path);
    ASSERT_TRUE(document);
    document->Scan();
    EXPECT_EQ(contentLeaves(*document), leaves);
  }
  std::remove(path.c_str());
}

// A document reads the units of its rings packed: one parcel of twice the vertices costs no more
// allocations, in either form of the plan (its node tree held two nodes and six attributes a vertex).
TEST(TalmirFileTest, ScanBuildsNoNodePerVertex) {
  const std::string path = std::string(QEL_TEST_BINARY_DIR) + "/TalmirFileTest.one-parcel.xml";
  for (const bool unified : {false, true}) {
    const auto allocations = [&](int aVertices) {
      TPlanGenerator::Write(path, {unified, 1, 1, aVertices});
      TRef<TTalmirFile> file =
          unified ? TRef<TTalmirFile>(MakeRef<TEKptFile>(path)) : TRef<TTalmirFile>(MakeRef<TKptFile>(path));
      file->ScanFileInfo();
      const long before = AllocationCount();
      file->Scan();
      const long count = AllocationCount() - before;
      const TCadastralBlockList& blocks = unified ? static_cast<TEKptFile&>(*file).FCadastralBlocks
                                                  : static_cast<TKptFile&>(*file).FCadastralBlocks;
      const TEntitySpatial& ring = *blocks.Items(0)->FParcels.Items(0)->FEntitySpatials.Items(0);
      EXPECT_EQ(ring.Items(0)->VertexCount(), aVertices);
      return count;
    };
    const long small = allocations(20000);
    EXPECT_LT(allocations(40000) - small, 10) << (unified ? "unified" : "version 10");
  }
  std::remove(path.c_str());
}

TEST(TalmirFileTest, StreamForms) {
  TMemoryStream bytes;
  bytes.LoadFromFile(DataFile("Kpzu06.xml"));
  bytes.SetPosition(40);
  TRef<TRootNameFile> file = MakeRef<TRootNameFile>();
  file->Scan(bytes);
  EXPECT_EQ(file->FFileType, tmftKpzu);
  EXPECT_EQ(file->FFileVersion, "06");
  ASSERT_TRUE(file->FInfoData);
  EXPECT_EQ(file->FInfoData->FCadastralNumber, "16:50:110503:41");
  EXPECT_EQ(file->FRootName, "KPZU");

  // A new recognition replaces the header, and drops it for a kind without one.
  TMemoryStream other = TextStream("<SchemaParcels><eDocument Version=\"02\"/></SchemaParcels>");
  file->ScanFileInfo(other);
  EXPECT_EQ(file->FFileType, tmftSchemaParcels);
  EXPECT_EQ(file->FFileVersion, "02");
  EXPECT_FALSE(file->FInfoData);
}

TEST(TalmirFileTest, HeaderPairsWithoutReader) {
  struct TCase {
    const char* Xml;
    TTalmirFileType Type;
    const char* Version;
  } cases[] = {
      {"<ListForRating Version=\"05.3\"><ListInfo GUID=\"g\"/></ListForRating>", tmftLfr, "05.3"},
      {"<ListForRating Version=\"05\"><ListInfo GUID=\"g\"/></ListForRating>", tmftLfr, "05"},
      {"<SchemaParcels><eDocument Version=\"1\"/></SchemaParcels>", tmftSchemaParcels, "1"},
  };
  for (const TCase& c : cases) {
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>();
    TMemoryStream stream = TextStream(c.Xml);
    file->ScanFileInfo(stream);
    EXPECT_EQ(file->FFileType, c.Type) << c.Xml;
    EXPECT_EQ(file->FFileVersion, c.Version) << c.Xml;
    EXPECT_EQ(static_cast<bool>(file->FInfoData), std::string(c.Version) == "05") << c.Xml;
  }
}

TEST(TalmirFileTest, HeaderEdgeCases) {
  TTestPrefixes prefixes;
  const std::string spatial = "urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1";
  auto kpt10 = [&](const std::string& aDeclared, const std::string& aUsed) {
    return "<?xml-stylesheet type=\"text/xsl\" href=\"EGRP_Reestr_Extract_Gkn_KPT_10_Common.xsl\"?>"
           "<KPT" +
           (aDeclared.empty() ? std::string() : " xmlns:" + aDeclared + "=\"" + spatial + "\"") +
           "><CadastralBlocks><CadastralBlock CadastralNumber=\"1:2:3\">"
           "<CoordSystems><" +
           aUsed +
           ":CoordSystem Name=\"MSK\"/></CoordSystems></CadastralBlock></CadastralBlocks>"
           "<CertificationDoc><Number>n</Number></CertificationDoc></KPT>";
  };
  struct TCase {
    std::string Xml;
    const char* CoordSystem;
  } cases[] = {
      {kpt10("p", "p"), "MSK"},
      // Declared under one prefix, written under another: no coordinate system.
      {kpt10("p", "q"), ""},
      // Not declared at all: the prefix the files before declared still holds.
      {kpt10("", "p"), "MSK"},
  };
  for (const TCase& c : cases) {
    TRef<TTalmirFile> file = MakeRef<TTalmirFile>();
    TMemoryStream stream = TextStream(c.Xml);
    file->ScanFileInfo(stream);
    ASSERT_TRUE(file->FInfoData);
    EXPECT_EQ(file->FInfoData->FCadastralNumber, "1:2:3");
    EXPECT_EQ(file->FInfoData->FCoordSystem, c.CoordSystem);
    // The certification document has no prefix declared: its unprefixed children are not read.
    EXPECT_EQ(file->FInfoData->FCertificationDocNumber, "");
  }

  // A list without ListInfo leaves every field empty.
  TRef<TTalmirFile> list = MakeRef<TTalmirFile>();
  TMemoryStream stream = TextStream("<ListForRating Version=\"05\"><Objects/></ListForRating>");
  list->ScanFileInfo(stream);
  ASSERT_TRUE(list->FInfoData);
  const TTalmirFileInfoData& info = *list->FInfoData;
  EXPECT_EQ(info.FCadastralNumber + info.FCertificationDocNumber + info.FCertificationDocDate +
                info.FCoordSystem + info.FDataCreated,
            "");
}

// A file of no kind recognition gives names a kind of the agency that is not read when its document
// element is named as those of the kinds read are, up to their last word, or as the capital-construction
// extracts of the older schema; the name comes without its prefix.
TEST(TalmirFileTest, KindsOfTheAgencyNotReadAreNamedByTheirDocumentElement) {
  const struct {
    const char* Xml;
    const char* Name;
  } cases[] = {
      {"<extract_about_property_room><details/></extract_about_property_room>",
       "extract_about_property_room"},
      {"<?xml-stylesheet type=\"text/xsl\" href=\"space.xsl\"?>\n<ns:extract_base_params_car_parking_space "
       "xmlns:ns=\"urn:x\"/>",
       "extract_base_params_car_parking_space"},
      {"<extract_cadastral_plan_zone/>", "extract_cadastral_plan_zone"},
      // The capital-construction extract and passport of the older schema, read by no kind.
      {"<KVOKS><Realty><Building CadastralNumber=\"77:02:0021010:1044\"/></Realty></KVOKS>", "KVOKS"},
      {"<ns:KPOKS xmlns:ns=\"urn:x\"><Realty><Flat/></Realty></ns:KPOKS>", "KPOKS"},
      {"<Kvoks/>", ""},
      {"<KVOKS_Room/>", ""},
      // A kind that is read, in a form that is not; names of no kind of the agency; no element at all.
      {"<?xml-stylesheet type=\"text/xsl\" href=\"new.xsl\"?>\n<extract_about_property_build/>", ""},
      {"<extract_about_property_/>", ""},
      {"<extract_register/>", ""},
      {"<Extract_About_Property_Room/>", ""},
      {"<KPT><extract_about_property_room/></KPT>", ""},
      {"<Sklad/>", ""},
      {"не XML", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = std::string(QEL_TEST_BINARY_DIR) + "/unread" + std::to_string(n++) + ".xml";
    std::ofstream(path, std::ios::binary) << c.Xml;
    EXPECT_EQ(UnreadAgencyKindName(path), c.Name) << c.Xml;
  }
  EXPECT_EQ(UnreadAgencyKindName(std::string(QEL_TEST_BINARY_DIR) + "/missing.xml"), "");
}

// The kinds the import reads, as the user is told them: every kind with an import routine, a kind of
// several schema versions with its first and last.
TEST(TalmirFileTest, ImportedKindsText) {
  EXPECT_EQ(ImportedKindsText(),
            "КПТ (05–10), КВЗУ (05–07), КПЗУ, Схема КПТ, ЭКПТ, ЭВОНЗУ, ЭВОНЗ, ЭВОНС, ЭВОХЗУ, "
            "ЭВОХЗ, ЭВОХС и ПОН (05–05.2)");
}

TEST(TalmirFileTest, FileTypeCaption) {
  const char* const captions[] = {"",          "Неизвестный", "КПТ",    "КВЗУ",  "КПЗУ",  "",
                                  "Схема КПТ", "ЭКПТ",        "ЭВОНЗУ", "ЭВОНЗ", "ЭВОНС", "ЭВОХЗУ",
                                  "ЭВОХЗ",     "ЭВОХС",       "КВОКС",  "ПОН"};
  for (int i = tmftNone; i <= tmftLfr; ++i)
    EXPECT_EQ(FileTypeCaption(static_cast<TTalmirFileType>(i)), captions[i]) << i;
}

} // namespace
