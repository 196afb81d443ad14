// The MIF/MID geometry source: conversion of every object type, the files of a cadastral number beside
// the agency file, and ZIP archives read through a private temporary folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <filesystem>
#include <fstream>

#include "formats/elements/EntitySpatial.h"
#include "import/MifMidClasses.h"
#include "import/MifMidToEntityImporter.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/text/CodePages.h"
#include "platform/zip/ZipArchive.h"
#include "MifMidTestText.h"

#include <zip.h>

namespace fs = std::filesystem;

namespace {

const std::string kHeader = "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nColumns 2\n"
                            "  ID Integer\n  Label Char(40)\nData\n";

void WriteFile(const fs::path& aPath, const std::string& aText) {
  fs::create_directories(aPath.parent_path());
  std::ofstream(aPath, std::ios::binary) << aText;
}

// "X Y [c]" of every vertex of every part, parts as "closed: ..." or "open: ...", contours by "|".
std::string Geometry(const TEntitySpatialList& aList) {
  std::string text;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TEntitySpatial& entity = *aList.Items(i);
    if (i > 0) text += " | ";
    text += entity.FCadNumber + ":";
    for (int32_t p = 0; p < entity.Count(); ++p) {
      const TContourPart& part = *entity.Items(p);
      text += part.Closed() ? " closed" : " open";
      for (int32_t v = 0; v < part.VertexCount(); ++v) {
        const TDVertex vertex = part.Vertex(v);
        text += " " + FloatToStrGeneral(vertex.X) + " " + FloatToStrGeneral(vertex.Y);
        if (vertex.Convexity != 0) text += " " + FloatToStrGeneral(vertex.Convexity);
      }
      text += ";";
    }
  }
  return text;
}

class MifMidSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Folder = fs::path(QEL_TEST_BINARY_DIR) / (std::string("mif.") + info->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder / "tmp");
    // The private folders of ZIP members are made below the test's own temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    FOldTmp = tmp ? tmp : "";
    FHadTmp = tmp != nullptr;
    setenv("TMPDIR", (Folder / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (FHadTmp)
      setenv("TMPDIR", FOldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(Folder);
  }

  // The pair "<base>.mif"/"<base>.mid" in a folder.
  void WritePair(const fs::path& aFolder, const std::string& aBase, const std::string& aBody,
                 const std::string& aMid) {
    WriteFile(aFolder / (aBase + ".mif"), kHeader + aBody);
    WriteFile(aFolder / (aBase + ".mid"), aMid);
  }
  // An archive "<base>.zip" in the test's folder with the given members (name, content).
  void WriteZip(const std::string& aBase, const std::vector<std::pair<std::string, std::string>>& aMembers) {
    int error = 0;
    zip_t* archive = zip_open((Folder / (aBase + ".zip")).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : aMembers) {
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      ASSERT_NE(source, nullptr);
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }

  bool TmpIsEmpty() { return fs::is_empty(Folder / "tmp"); }

  fs::path Folder;

private:
  std::string FOldTmp;
  bool FHadTmp = false;
};

TEST_F(MifMidSourceTest, EveryObjectTypeBecomesContoursWithItsLabel) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string Mid;
    std::string Expected;
  };
  const TCase cases[] = {
      {"point", "Point 1 2\n", "1,\"A\"\n", "A: open 1 2;"},
      {"line", "Line 1 2 3 4\n", "1,\"A\"\n", "A: open 1 2 3 4;"},
      {"polyline closes a repeated ring", "Pline 4\n0 0\n0 1\n1 1\n0 0\n", "1,\"A\"\n",
       "A: closed 0 0 0 1 1 1;"},
      {"region: a repeated last point closes, a one-point section gives nothing",
       "Region 3\n4\n0 0\n0 5\n5 5\n0 0\n1\n9 9\n3\n1 1\n1 2\n2 2\n", "1,\"A\"\n",
       "A: closed 0 0 0 5 5 5; open 1 1 1 2 2 2;"},
      {"rect", "Rect 0 0 4 2\n", "1,\"A\"\n", "A: closed 0 0 0 2 4 2 4 0;"},
      {"round rect of 10 by 4 with degree 6 has corners of radius 2", "Roundrect 0 0 10 4 6\n", "1,\"A\"\n",
       "A: closed 0 2 2 0 0.5 8 0 10 2 0.5 10 2 8 4 0.5 2 4 0 2 0.5;"},
      {"two regions A and B", "Region 1\n3\n0 0\n0 1\n1 1\nRegion 1\n3\n5 5\n5 6\n6 6\n",
       "1,\"A\"\n2,\"B\"\n", "A: open 0 0 0 1 1 1; | B: open 5 5 5 6 6 6;"},
      {"no LABEL column gives empty numbers", "Point 1 2\n", "", ": open 1 2;"},
      {"text: the foot of its frame", "Text \"Ольховка\"\n    0 0 10 2\n", "1,\"A\"\n", "A: open 0 0 10 0;"},
      {"text turned about the top left corner of its frame", "Text \"Ольховка\"\n    0 0 10 2\n    Angle 90\n",
       "1,\"A\"\n", "A: open 2 2 2 12;"},
      {"multipoint: a repeated last point is dropped and nothing closes", "Multipoint 3\n0 0\n1 1\n0 0\n",
       "1,\"A\"\n", "A: open 0 0 1 1;"},
      {"multipoint of one point keeps it", "Multipoint 1\n5 5\n", "1,\"A\"\n", "A: open 5 5;"},
      {"collection: region, then polyline, then multipoint, whatever their order in the file",
       "Collection 3\nMultipoint 1\n9 9\nPline 2\n5 5\n6 6\nRegion 2\n4\n0 0\n0 1\n1 1\n0 0\n1\n7 7\n",
       "1,\"A\"\n", "A: closed 0 0 0 1 1 1; | A: open 5 5 6 6; | A: open 9 9;"},
      {"collection of a polyline only", "Collection 1\nPline 2\n5 5\n6 6\n", "1,\"A\"\n", "A: open 5 5 6 6;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(Folder / "77_01_0001001_1.mif");
    if (c.Mid.empty()) {
      WriteFile(Folder / "77_01_0001001_1.mif",
                "Version 300\nDelimiter \",\"\nColumns 1\n  ID Integer\nData\n" + c.Body);
      WriteFile(Folder / "77_01_0001001_1.mid", "1\n");
    } else {
      WritePair(Folder, "77_01_0001001_1", c.Body, c.Mid);
    }
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    EXPECT_TRUE(importer.TryImportFromMifFile("77:01:0001001:1", list, Folder.string()));
    EXPECT_EQ(Geometry(list), c.Expected);
  }
}

TEST_F(MifMidSourceTest, ArcsAndEllipsesStepATenthOfATurn) {
  WritePair(Folder, "N", "Arc -1 -1 1 1\n350 10\nEllipse -2 -1 2 1\n", "1,\"A\"\n2,\"E\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  ASSERT_TRUE(importer.TryImportFromMifFile("N", list, Folder.string()));
  ASSERT_EQ(list.Count(), 2);
  // From 350 degrees through 360 to 370: the ends and the step of 36 degrees between them.
  const TContourPart& arc = *list.Items(0)->Items(0);
  EXPECT_FALSE(arc.Closed());
  ASSERT_EQ(arc.VertexCount(), 2);
  EXPECT_NEAR(arc.Vertex(0).X, std::cos(350 * std::numbers::pi / 180), 1e-12);
  EXPECT_NEAR(arc.Vertex(1).Y, std::sin(10 * std::numbers::pi / 180), 1e-12);
  const TContourPart& ellipse = *list.Items(1)->Items(0);
  EXPECT_TRUE(ellipse.Closed());
  EXPECT_GE(ellipse.VertexCount(), 10);
  EXPECT_NEAR(ellipse.Vertex(0).X, 2, 1e-12);
  EXPECT_NEAR(ellipse.Vertex(5).X, -2, 1e-12);
}

// An arc longer than the step has a vertex every tenth of a turn from its start, then its end.
TEST_F(MifMidSourceTest, AnArcLongerThanTheStepHasTheStepsBetweenItsEnds) {
  WritePair(Folder, "N", "Arc -1 -1 1 1\n0 90\n", "1,\"A\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  ASSERT_TRUE(importer.TryImportFromMifFile("N", list, Folder.string()));
  ASSERT_EQ(list.Count(), 1);
  const TContourPart& arc = *list.Items(0)->Items(0);
  EXPECT_FALSE(arc.Closed());
  ASSERT_EQ(arc.VertexCount(), 4);
  for (int32_t v = 0; v < 4; ++v) {
    const double degrees = v < 3 ? 36.0 * v : 90;
    EXPECT_NEAR(arc.Vertex(v).X, std::cos(degrees * std::numbers::pi / 180), 1e-12) << v;
    EXPECT_NEAR(arc.Vertex(v).Y, std::sin(degrees * std::numbers::pi / 180), 1e-12) << v;
  }
}

// An object of type NONE cannot be drawn: the pair fails with the message for it; the objects read before
// it stay.
TEST_F(MifMidSourceTest, AnObjectOfNoTypeFailsThePair) {
  WritePair(Folder, "N", "Point 1 2\nNone\n", "1,\"A\"\n2,\"B\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  try {
    importer.TryImportFromMifFile("N", list, Folder.string());
    ADD_FAILURE() << "the pair was read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка. Неизвестный тип графического объекта MifMid.");
  }
  EXPECT_EQ(Geometry(list), "A: open 1 2;");
}

TEST_F(MifMidSourceTest, TheMidNameComesFromTheMifFileNotFromTheFolder) {
  const fs::path folder = Folder / "plans.mif" / "block";
  WritePair(folder, "77_01_0001001_1", "Point 1 2\n", "1,\"A\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  ASSERT_TRUE(importer.TryImportFromMifFile("77:01:0001001:1", list, folder.string()));
  EXPECT_EQ(Geometry(list), "A: open 1 2;");
}

TEST_F(MifMidSourceTest, NumbersThatWouldLeaveTheFolderFindNothing) {
  WritePair(Folder, "secret", "Point 1 2\n", "1,\"A\"\n");
  WritePair(Folder / "sub", "x", "Point 1 2\n", "1,\"A\"\n");
  for (const char* number :
       {"../mif.NumbersThatWouldLeaveTheFolderFindNothing/secret", "sub/x", "sub\\x", "..", ""}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(TMifMidToEntityImporter::MifMidBaseName(number), "");
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    EXPECT_FALSE(importer.TryImportFromMifFile(number, list, (Folder / "sub").string()));
    EXPECT_FALSE(importer.TryImportFromZipFile(number, list, (Folder / "sub").string()));
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_EQ(TMifMidToEntityImporter::MifMidBaseName("77:01:0001001:123"), "77_01_0001001_123");
}

TEST_F(MifMidSourceTest, APairThatFailsToReadKeepsTheObjectsReadBeforeTheFailure) {
  WritePair(Folder, "N", "Point 1 2\nPoint 3 4\nBogus 1\n", "1,\"A\"\n2,\"B\"\n3,\"C\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  // The third line is taken as a style line of the second point, which fails.
  EXPECT_THROW(importer.TryImportFromMifFile("N", list, Folder.string()), Exception);
  EXPECT_EQ(Geometry(list), "A: open 1 2;");
}

TEST_F(MifMidSourceTest, AnArchiveIsReadThroughAPrivateFolderRemovedAfterwards) {
  WriteZip("77_01_0001001_1",
           {{"77_01_0001001_1.mif", kHeader + "Point 1 2\n"}, {"77_01_0001001_1.mid", "1,\"Z\"\n"}});
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  EXPECT_FALSE(importer.TryImportFromMifFile("77:01:0001001:1", list, Folder.string()));
  ASSERT_TRUE(importer.TryImportFromZipFile("77:01:0001001:1", list, Folder.string()));
  EXPECT_EQ(Geometry(list), "Z: open 1 2;");
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(MifMidSourceTest, WithoutBothMembersAnArchiveFindsNothingWhateverEarlierRunsLeft) {
  // Files of the same names left in the temporary folder are never taken for this run's members.
  WriteFile(Folder / "tmp" / "N.mif", kHeader + "Point 9 9\n");
  WriteFile(Folder / "tmp" / "N.mid", "1,\"old\"\n");
  const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
      {{"N.mif", kHeader + "Point 1 2\n"}},
      {{"../N.mif", kHeader + "Point 1 2\n"}, {"../N.mid", "1,\"A\"\n"}},
      {{"sub/N.mif", kHeader + "Point 1 2\n"}, {"sub/N.mid", "1,\"A\"\n"}},
  };
  for (const auto& members : archives) {
    SCOPED_TRACE(members.front().first);
    WriteZip("N", members);
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    EXPECT_FALSE(importer.TryImportFromZipFile("N", list, Folder.string()));
    EXPECT_EQ(list.Count(), 0);
  }
  EXPECT_FALSE(fs::exists(Folder / "N.mif"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "tmp"), fs::directory_iterator()), 2);
}

// A pair saved with a byte-order mark beside the agency file, or in an archive there, is read in the
// encoding the mark names, with or without a Charset line naming it: the geometry and LABEL of its
// object, and the column names of its header.
TEST_F(MifMidSourceTest, APairWithAByteOrderMarkIsReadAsTheMarkSays) {
  struct TMark {
    const char* Name;
    std::string Bytes;
    int CodePage;
  } const marks[] = {
      {"UTF-8", "\xEF\xBB\xBF", CP_UTF8},
      {"UTF-16LE", "\xFF\xFE", CP_UTF16LE},
      {"UTF-16BE", "\xFE\xFF", CP_UTF16BE},
  };
  for (const TMark& mark : marks)
    for (const char* charset : {"", "Charset \"UTF-8\"\r\n"})
      for (const bool archive : {false, true}) {
        SCOPED_TRACE(std::string(mark.Name) + (*charset ? ", Charset line" : "") +
                     (archive ? ", archive" : ", pair"));
        const auto encoded = [&](const std::string& aText) {
          return mark.Bytes + FromUtf8(aText, mark.CodePage);
        };
        const std::string mif =
            encoded(std::string("Version 300\r\n") + charset +
                    "Delimiter \",\"\r\nColumns 2\r\n  Label Char(40)\r\n  Урочище Char(40)\r\n"
                    "Data\r\nRegion 1\r\n  4\r\n0 0\r\n0 5\r\n5 5\r\n0 0\r\n");
        const std::string mid = encoded("\"50:01:0000001:1\",\"Заречье\"\r\n");
        fs::remove_all(Folder / "pair");
        if (archive)
          WriteZip("50_01_0000001_1", {{"50_01_0000001_1.mif", mif}, {"50_01_0000001_1.mid", mid}});
        else {
          WriteFile(Folder / "pair" / "50_01_0000001_1.mif", mif);
          WriteFile(Folder / "pair" / "50_01_0000001_1.mid", mid);
        }
        TEntitySpatialList list;
        TMifMidToEntityImporter importer;
        try {
          EXPECT_TRUE(
              archive ? importer.TryImportFromZipFile("50:01:0000001:1", list, Folder.string())
                      : importer.TryImportFromMifFile("50:01:0000001:1", list, (Folder / "pair").string()));
        } catch (const Exception& e) {
          ADD_FAILURE() << e.Message();
        }
        EXPECT_EQ(Geometry(list), "50:01:0000001:1: closed 0 0 0 5 5 5;");
        std::string columns;
        for (int32_t i = 0; i < importer.MIFInfo().ColumnInfoList.Count(); ++i)
          columns += importer.MIFInfo().ColumnInfoList.Get(i)->Name + ";";
        EXPECT_EQ(columns, "Label;Урочище;");
        EXPECT_TRUE(TmpIsEmpty());
      }
}

TEST_F(MifMidSourceTest, AFailingArchiveLeavesNoTemporaryFiles) {
  WriteZip("N", {{"N.mif", kHeader + "Point 1 2\nBogus\n"}, {"N.mid", "1,\"A\"\n2,\"B\"\n"}});
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  EXPECT_THROW(importer.TryImportFromZipFile("N", list, Folder.string()), Exception);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(TmpIsEmpty());

  WriteFile(Folder / "B.zip", "not an archive");
  EXPECT_THROW(importer.TryImportFromZipFile("B", list, Folder.string()), EZipError);
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(MifMidSourceTest, AMidRowThatNeverCompletesFailsNamingItsLineAlsoFromAnArchive) {
  // Two columns beside 200,000 lines of one value each.
  const std::string mid = Repeated("1\n", 200000);
  const std::string error =
      "Строка 1 файла MID не закончена и через 256 строк: значений в ней меньше, чем колонок";
  WritePair(Folder, "N", "Point 1 2\n", mid);
  WriteZip("Z", {{"Z.mif", kHeader + "Point 1 2\n"}, {"Z.mid", mid}});
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  EXPECT_THAT([&] { importer.TryImportFromMifFile("N", list, Folder.string()); },
              ::testing::ThrowsMessage<Exception>(error));
  EXPECT_THAT([&] { importer.TryImportFromZipFile("Z", list, Folder.string()); },
              ::testing::ThrowsMessage<Exception>(error));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(MifMidSourceTest, AnArchiveMemberIsRefusedWhileItInflatesPastItsLimit) {
  // 1.6 MB of one repeated coordinate line deflate to a few KB: past its first MiB the member has grown
  // beyond 100 times its compressed size, whatever the archive says of it.
  WriteZip("N",
           {{"N.mif", kHeader + "Region 1\n400000\n" + Repeated("0 0\n", 400000)}, {"N.mid", "1,\"A\"\n"}});
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  EXPECT_THAT([&] { importer.TryImportFromZipFile("N", list, Folder.string()); },
              ::testing::ThrowsMessage<Exception>(
                  "Файл \"N.mif\" архива \"" + (Folder / "N.zip").string() +
                  "\" при распаковке больше своего сжатого размера более чем в 100 раз"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(MifMidSourceTest, GeometryOverThePointLimitIsRefusedBeforeItIsBuilt) {
  const std::string tooMany = "Слишком много точек у объекта: допускается не больше 1000000";
  struct TCase {
    const char* Body;
    std::string Error;
    int32_t Kept; // objects built before the refused one
  } cases[] = {
      {"Region 1\n25000000\n0 0\n0 1\n", tooMany, 0},
      // An arc of 10^12 degrees would take 2.8 * 10^10 vertices.
      {"Arc 0 0 1 1\n0 1000000000000\n", tooMany, 0},
      {"Arc 0 0 1 1\n0 1e300\n", tooMany, 0},
      // Each of 500,002 vertices, together over the limit of the pair.
      {"Arc 0 0 1 1\n0 18000000\nArc 0 0 1 1\n0 18000000\n", tooMany, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    WritePair(Folder, "N", c.Body, "1,\"A\"\n");
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    EXPECT_THAT([&] { importer.TryImportFromMifFile("N", list, Folder.string()); },
                ::testing::ThrowsMessage<Exception>(c.Error));
    EXPECT_EQ(list.Count(), c.Kept);
  }
  // Angles so large that a step no longer changes them end the arc all the same.
  WritePair(Folder, "N", "Arc 0 0 1 1\n100000000000000000000 0\n", "1,\"A\"\n");
  TEntitySpatialList list;
  TMifMidToEntityImporter importer;
  ASSERT_TRUE(importer.TryImportFromMifFile("N", list, Folder.string()));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_LT(list.Items(0)->Items(0)->VertexCount(), 1000);
}

// Where adding a step leaves the angles as they are (as doubles they lie 8 radians apart, so 13 steps at
// most between the ends), the arc ends after its steps.
TEST_F(MifMidSourceTest, AnArcWhoseStepsLeaveItsAnglesAsTheyAreEndsAfterItsSteps) {
  for (const char* angles : {"1e18 1000000000000000512", "-1000000000000000512 -1e18"}) {
    SCOPED_TRACE(angles);
    WritePair(Folder, "N", std::string("Arc 0 0 1 1\n") + angles + "\n", "1,\"A\"\n");
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    ASSERT_TRUE(importer.TryImportFromMifFile("N", list, Folder.string()));
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list.Items(0)->Count(), 1);
    EXPECT_LE(list.Items(0)->Items(0)->VertexCount(), 15);
  }
}

// The agency's files come from systems where names ignore case: a pair, its MID or an archive is found
// whatever the case of its name, the file of the exact name first.
TEST_F(MifMidSourceTest, FilesAreFoundWhateverTheCaseOfTheirNamesTheExactNameFirst) {
  WriteFile(Folder / "U.MIF", kHeader + "Point 1 1\n");
  WriteFile(Folder / "U.MID", "1,\"upper\"\n");
  WriteFile(Folder / "E.mif", kHeader + "Point 2 2\n");
  WriteFile(Folder / "E.MIF", kHeader + "Point 9 9\n");
  WriteFile(Folder / "E.Mid", "1,\"mixed\"\n");
  WriteFile(Folder / "S.Mif", kHeader + "Point 9 9\n");
  WriteFile(Folder / "S.MIF", kHeader + "Point 3 3\n");
  WriteFile(Folder / "S.MID", "1,\"first in byte order\"\n");
  fs::create_directories(Folder / "D.MIF");
  WriteZip("Z", {{"Z.mif", kHeader + "Point 4 4\n"}, {"Z.mid", "1,\"archive\"\n"}});
  fs::rename(Folder / "Z.zip", Folder / "Z.ZIP");
  WriteZip("Y", {{"Y.MIF", kHeader + "Point 5 5\n"}, {"Y.Mid", "1,\"members\"\n"}});
  WriteZip("X", {{"X.MIF", kHeader + "Point 9 9\n"},
                 {"X.mif", kHeader + "Point 6 6\n"},
                 {"X.mid", "1,\"exact member\"\n"}});
  struct TCase {
    const char* Number;
    bool Archive;
    std::string Expected;
  } cases[] = {
      {"U", false, "upper: open 1 1;"},
      {"E", false, "mixed: open 2 2;"},
      {"S", false, "first in byte order: open 3 3;"},
      {"D", false, "<none>"},
      {"Z", true, "archive: open 4 4;"},
      {"Y", true, "members: open 5 5;"},
      {"X", true, "exact member: open 6 6;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Number);
    TEntitySpatialList list;
    TMifMidToEntityImporter importer;
    const bool found = c.Archive ? importer.TryImportFromZipFile(c.Number, list, Folder.string())
                                 : importer.TryImportFromMifFile(c.Number, list, Folder.string());
    EXPECT_EQ(found ? Geometry(list) : "<none>", c.Expected);
  }
}

TEST_F(MifMidSourceTest, AFolderListedOnceRulesOutOnlyNamesItHasNoEntryFor) {
  WriteFile(Folder / "77_01_1.mif", "");
  WriteFile(Folder / "77_01_2.ZIP", "");
  WriteFile(Folder / "sub" / "77_01_3.mif", "");
  const std::string folder = Folder.string();
  TFolderNames names;
  EXPECT_TRUE(names.MayExist(folder + "/77_01_1.mif"));
  EXPECT_FALSE(names.MayExist(folder + "/77_01_1.zip"));
  // A folder that ignores case would find it: the disk decides.
  EXPECT_TRUE(names.MayExist(folder + "/77_01_2.zip"));
  // Entries that are folders count as names too; the disk tells files from folders.
  EXPECT_TRUE(names.MayExist(folder + "/sub"));
  EXPECT_TRUE(names.MayExist(folder + "/sub/77_01_3.mif"));
  EXPECT_FALSE(names.MayExist(folder + "/sub/77_01_1.mif"));
  // Names of other characters, and folders that cannot be listed, are left to the disk.
  EXPECT_TRUE(names.MayExist(folder + "/77 01 4.mif"));
  EXPECT_TRUE(names.MayExist(folder + "/77:01:4.mif"));
  EXPECT_TRUE(names.MayExist(folder + "/missing/77_01_4.mif"));
  // The listing is taken once: a file written afterwards is not seen by this listing.
  WriteFile(Folder / "77_01_5.mif", "");
  EXPECT_FALSE(names.MayExist(folder + "/77_01_5.mif"));
  EXPECT_TRUE(TFolderNames().MayExist(folder + "/77_01_5.mif"));
}

} // namespace
