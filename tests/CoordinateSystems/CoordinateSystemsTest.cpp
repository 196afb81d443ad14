/*
 * Runs GoogleTest checks over the coordinate-systems library. It covers points, rectangles and
 * scope bounds; the coordinate reference def and its text, CSV, JSON and XML forms; references,
 * format lists and reference lists read from and written to streams and files; and the affine
 * transformation base. The helpers at the top build defs: MakeDef for one def and FullDef for one
 * that fills every field. ExpectSameDef compares defs field by field. Each test feeds fixed input
 * and checks exact values, messages and list counts. Fixture files come from the test data
 * directory, and written files go to process-prefixed scratch paths that the tests remove
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"
#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Prefix of every message a failed row read gives; tests append ": " and the specific reason to
// build the expected text.
const char* const kCSDataError = "Ошибка при получении данных о системе координат";
// Whole message for a UTF-16 list; for mixed-encoding or broken-mark lists it is followed by ": "
// and the detail.
const char* const kUnsupportedEncoding = "Неподдерживаемая кодировка файла со списком систем координат";

std::string DataFile(const std::string& aName) {
  // QEL_TEST_DATA_DIR must be defined by the build; DataFile("x") gives that directory plus
  // "/CoordinateSystems/x".
  return std::string(QEL_TEST_DATA_DIR) + "/CoordinateSystems/" + aName;
}

std::string ScratchFile(const std::string& aName) {
  // The process id keeps two test processes sharing one build directory from writing the same
  // file; pid 4242 and "saved.korvancs" give ".../4242-saved.korvancs".
  return std::string(QEL_TEST_BINARY_DIR) + "/" + std::to_string(::getpid()) + "-" + aName;
}

std::string FileBytes(const std::string& aFileName) {
  TMemoryStream stream;
  stream.LoadFromFile(aFileName);
  // Copies the raw bytes without decoding, so tests can check byte-order marks and code-page bytes
  // exactly.
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

void ExpectRect(const TCSRect& aRect, double x1, double y1, double x2, double y2) {
  // Only X and Y of both corners are compared; tests that care about Z check it separately.
  EXPECT_DOUBLE_EQ(aRect.P1.X, x1);
  EXPECT_DOUBLE_EQ(aRect.P1.Y, y1);
  EXPECT_DOUBLE_EQ(aRect.P2.X, x2);
  EXPECT_DOUBLE_EQ(aRect.P2.Y, y2);
}

// Every field, so that a round trip is checked byte for byte (IsEqual ignores blanks and case).
void ExpectSameDef(const TCoordinateReferenceDef& anActual, const TCoordinateReferenceDef& anExpected) {
  // The type is compared too, so a caller round-tripping through a form that carries no type must
  // first set the expected FCSType to csUnknown.
  EXPECT_EQ(anActual.FCSType, anExpected.FCSType);
  EXPECT_EQ(anActual.FCaption, anExpected.FCaption);
  EXPECT_EQ(anActual.FFormat, anExpected.FFormat);
  EXPECT_EQ(anActual.FParameters, anExpected.FParameters);
  EXPECT_EQ(anActual.FSwitchXY, anExpected.FSwitchXY);
  EXPECT_EQ(anActual.FBoundingBoxValid, anExpected.FBoundingBoxValid);
  // The box contents matter only when the flag is set; with the flag off the box may hold
  // anything.
  if (anExpected.FBoundingBoxValid) {
    EXPECT_TRUE(anActual.FBoundingBox.IsEqual(anExpected.FBoundingBox));
  }
}

TCoordinateReferenceDef MakeDef(std::string aCaption, std::string_view aFormat, std::string aParameters,
                                bool aSwitchXY = false) {
  TCoordinateReferenceDef def;
  def.FCaption = std::move(aCaption);
  // The format goes through SetFormat rather than direct assignment, so it gets the same trimming
  // a real def gets; caption and parameters are stored exactly as given.
  def.SetFormat(aFormat);
  def.FParameters = std::move(aParameters);
  def.FSwitchXY = aSwitchXY;
  return def;
}

// A def that uses every field: Cyrillic and a character outside code page 1251, quotes, multi-line
// parameters with backslashes, axis swap, type and box.
TCoordinateReferenceDef FullDef() {
  TCoordinateReferenceDef def = MakeDef("МСК-50 \"зона 1\" λ", "MSK",
                                        "{\"Caption\":\"a\\nb\",\"Path\":\"C:\\\\new\"}\r\nline 2\nline 3\r", true);
  def.FCSType = csProjection;
  // Fractional corners make a round trip prove that non-integer values survive.
  def.FBoundingBox = CSRect({1200000.5, 400000, 0}, {1400000, 600000.25, 0});
  def.FBoundingBoxValid = true;
  return def;
}

// ---------------------------------------------------------------------------------------------------------
// Points, rectangles, scope bounds

TEST(CSRect, ParsesBoxTexts) {
  // For rows with Ok false the four numbers are placeholders and are never read.
  struct TCase {
    const char* Text;
    bool Ok;
    double X1, Y1, X2, Y2;
  };
  // Reversed corners come out sorted. A decimal comma is accepted, and extra blanks and tabs are
  // ignored. A fifth number is ignored but a fifth non-number fails, and fewer than four numbers
  // fail.
  const TCase cases[] = {
      {"1 2 3 4", true, 1, 2, 3, 4},
      {"3 4 1 2", true, 1, 2, 3, 4},
      {"1,5 -2,25 3.5 4", true, 1.5, -2.25, 3.5, 4},
      {"   1   2\t 3    4  ", true, 1, 2, 3, 4},
      {"1 2 3 4 5", true, 1, 2, 3, 4},
      {"1 2 3", false, 0, 0, 0, 0},
      {"1 2 3 4 x", false, 0, 0, 0, 0},
      {"1 2 x 4", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    // Pre-filled with 7 and 8 and nonzero Z. A failed parse is then seen to leave the rect
    // untouched, and a successful one to reset both Z to 0.
    TCSRect rect = CSRect({7, 7, 7}, {8, 8, 8});
    EXPECT_EQ(rect.TryParse(c.Text), c.Ok) << c.Text;
    if (c.Ok) {
      ExpectRect(rect, c.X1, c.Y1, c.X2, c.Y2);
      EXPECT_EQ(rect.P1.Z, 0);
      EXPECT_EQ(rect.P2.Z, 0);
    } else {
      EXPECT_TRUE(rect.IsEqual(CSRect({7, 7, 7}, {8, 8, 8}))) << c.Text;
    }
  }
}

TEST(CSRect, TextIsNormalisedAndReadsBack) {
  // Raw aggregate corners are not sorted. ToString orders them: X from -1e7 and 3.25, Y from -4
  // and 2, with -1e7 printed as a plain integer.
  const TCSRect rect{{3.25, -4, 0}, {-1e7, 2, 0}};
  EXPECT_EQ(rect.ToString(), "-10000000 -4 3.25 2");
  TCSRect back;
  ASSERT_TRUE(back.TryParse(rect.ToString()));
  // The parsed rect is sorted, so equality with CSRect(P1, P2) shows that CSRect sorts unordered
  // corners as well.
  EXPECT_TRUE(back.IsEqual(CSRect(rect.P1, rect.P2)));
}

TEST(CSRect, CornersExpandAndAxisExchange) {
  TCSRect rect{{5, 6, 1}, {1, 2, 9}};
  // Each coordinate becomes the minimum and maximum over the old corners and the point: X 1..10, Y
  // -3..6, Z 1..20.
  rect.Expand({10, -3, 20});
  ExpectRect(rect, 1, -3, 10, 6);
  EXPECT_EQ(rect.P1.Z, 1);
  EXPECT_EQ(rect.P2.Z, 20);
  // P12 takes P1's X with P2's Y and Z, and P21 takes P2's X with P1's Y and P2's Z: (1, 6, 20)
  // and (10, -3, 20).
  EXPECT_TRUE(rect.P12().IsEqual({1, 6, 20}));
  EXPECT_TRUE(rect.P21().IsEqual({10, -3, 20}));
  // Swaps X and Y in both corners: (1,5)-(3,9) becomes (5,1)-(9,3).
  ExpectRect(CSRect({1, 5, 0}, {3, 9, 0}).InverseXY(), 5, 1, 9, 3);
  EXPECT_TRUE(CSPoint(1, 2, 3).InverseXY().IsEqual({2, 1, 3}));
  // IsEqual has no tolerance, so a 1e-14 difference in Z counts. IsEqualXY ignores Z entirely (3
  // against 100) and accepts a 0.05 step within 0.1.
  EXPECT_FALSE(CSPoint(1, 2, 3).IsEqual({1, 2, 3 + 1e-14}));
  EXPECT_TRUE(CSPoint(1, 2, 3).IsEqualXY({1.05, 2, 100}, 0.1));
}

TEST(CSScopeBounds, OneValidAxisLimitsOnlyThatAxis) {
  TCSScopeBounds strip;
  // Two points with equal Y give a valid X range only. Any Y is then inside, and X = 11 is
  // outside.
  strip.BuildFromPoints({0, 5, 0}, {10, 5, 0});
  EXPECT_TRUE(strip.FXValid);
  EXPECT_FALSE(strip.FYValid);
  EXPECT_FALSE(strip.FXYValid);
  EXPECT_TRUE(strip.IsContains({5, 100, 0}));
  EXPECT_TRUE(strip.IsContains({10, -100, 0}));
  EXPECT_FALSE(strip.IsContains({11, 5, 0}));

  // A rect gives both axes. The edges are inclusive, so (0, 20) lies inside.
  TCSScopeBounds box = TCSScopeBounds::CreateFrom(CSRect({0, 0, 0}, {10, 20, 0}));
  EXPECT_TRUE(box.FXYValid);
  EXPECT_TRUE(box.IsContains({0, 20, 0}));
  EXPECT_FALSE(box.IsContains({5, 21, 0}));

  TCSScopeBounds point;
  // A zero-size build does not contain even its own point.
  point.BuildFromPoints({1, 1, 0}, {1, 1, 0});
  EXPECT_FALSE(point.IsContains({1, 1, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Def terms and texts

TEST(CoordinateReferenceDef, NullDatumAndNameTerms) {
  // A caption-only def has no datum. ToText returns the fallback given, ToString returns the
  // caption, and the debug string is empty.
  const TCoordinateReferenceDef captionOnly = CoordinateReferenceDefFromCaption("Местная");
  EXPECT_TRUE(captionOnly.IsNull());
  EXPECT_FALSE(captionOnly.IsHasDatum());
  EXPECT_EQ(captionOnly.ToText("<нет>"), "<нет>");
  EXPECT_EQ(captionOnly.ToString(), "Местная");
  EXPECT_EQ(captionOnly.ToDebugString(), "");

  // A def with format and parameters but no caption is not null.
  EXPECT_FALSE(CoordinateReferenceDefFromDatum(" MSK ", "x").IsNull());
  // FromDatum trims the format but keeps the blanks of the parameters.
  EXPECT_EQ(CoordinateReferenceDefFromDatum(" MSK ", " x").FFormat, "MSK");
  EXPECT_EQ(CoordinateReferenceDefFromDatum(" MSK ", " x").FParameters, " x");
  // An empty format makes a def null whatever its caption.
  EXPECT_TRUE(MakeDef("A", "", "x").IsNull());

  const TCoordinateReferenceDef a = MakeDef("A", "F", "P");
  const TCoordinateReferenceDef b = MakeDef("B", "F", "P");
  const TCoordinateReferenceDef swapped = MakeDef("A", "F", "P", true);
  // Datum sameness ignores the caption but includes the axis swap. IsSameDatumButNotEqualXY holds
  // exactly when only the swap differs.
  EXPECT_TRUE(a.IsSameDatum(b));
  EXPECT_FALSE(a.IsSameDatum(swapped));
  EXPECT_TRUE(a.IsSameDatumButNotEqualXY(swapped));
  // Parameters are compared with their case.
  EXPECT_FALSE(a.IsSameDatum(MakeDef("A", "F", "p")));
  // Null defs never share a datum, even with equal captions.
  EXPECT_FALSE(CoordinateReferenceDefFromCaption("A").IsSameDatum(CoordinateReferenceDefFromCaption("A")));
  EXPECT_FALSE(a.IsEqual(b));
  // IsEqual ignores the case of the caption but still compares it, so A and B differ.
  EXPECT_TRUE(a.IsEqual(MakeDef("a", "F", "P")));

  // Name matching ignores case, Cyrillic included. A blank or empty name never matches, even
  // another blank.
  EXPECT_TRUE(MakeDef("Зона", "F", "P").IsSameName("зОНА"));
  EXPECT_FALSE(MakeDef(" ", "F", "P").IsSameName(" "));
  EXPECT_FALSE(a.IsSameName(""));
  // The query format is trimmed and compared ignoring case; an empty query never matches.
  EXPECT_TRUE(a.IsSameFormat(" f "));
  EXPECT_FALSE(a.IsSameFormat(""));
  // The format is compared as stored: a CSV row keeps blanks around it.
  TCoordinateReferenceDef row;
  ASSERT_TRUE(row.TryFromCSV(R"("A", MSK ,"P")").Success());
  EXPECT_EQ(row.FFormat, " MSK ");
  // The stored " MSK " matches neither query, because only the query is trimmed. Passing it
  // through SetFormat trims the stored form, after which matching works.
  EXPECT_FALSE(row.IsSameFormat("MSK"));
  EXPECT_FALSE(row.IsSameFormat(" MSK "));
  row.SetFormat(row.FFormat);
  EXPECT_TRUE(row.IsSameFormat(" msk "));

  TCoordinateReferenceDef parsed = MakeDef("Keep", "X", "Y");
  // TryParse needs a colon and splits at the first one. The format is trimmed, and the rest is
  // kept verbatim with later colons and blanks. The caption stays as it was.
  EXPECT_FALSE(parsed.TryParse("no colon"));
  ASSERT_TRUE(parsed.TryParse(" GDAL.EPSG : 4326:x "));
  EXPECT_EQ(parsed.FFormat, "GDAL.EPSG");
  EXPECT_EQ(parsed.FParameters, " 4326:x ");
  EXPECT_EQ(parsed.FCaption, "Keep");
}

TEST(CoordinateReferenceDef, HumanText) {
  TCoordinateReferenceDef def = MakeDef("Зона 1", "GDAL.EPSG", "28407");
  // Four lines are joined by CRLF with none after the last. The box line reads as not defined
  // while the flag is off, and the last line gives the swap as no or yes.
  EXPECT_EQ(def.ToText(""), "Название: Зона 1\r\nПараметры: GDAL.EPSG:28407\r\nОбласть определения: не определена\r\n"
                            "Координаты X и Y поменяны местами: Нет");
  def.FSwitchXY = true;
  def.FBoundingBox = CSRect({1, 2, 0}, {3, 4, 0});
  def.FBoundingBoxValid = true;
  EXPECT_EQ(def.ToText(""), "Название: Зона 1\r\nПараметры: GDAL.EPSG:28407\r\nОбласть определения: 1 2 3 4\r\n"
                            "Координаты X и Y поменяны местами: Да");
  // The debug form is caption, then format:parameters in brackets.
  EXPECT_EQ(def.ToDebugString(), "Зона 1 (GDAL.EPSG:28407)");
  // A caption-less local system with parameters is shown by its datum.
  EXPECT_NE(MakeDef("", "F", "P").ToText("x").find("\r\nПараметры: F:P\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------------------
// CSV row

TEST(CoordinateReferenceDefCSV, WritesTheRowForm) {
  TCoordinateReferenceDef def = MakeDef("A \"B\"", "MSK", "a\r\nb", true);
  // Each text field is quoted with inner quotes doubled. The CRLF in the parameters becomes
  // backslash-n, and a swap is written as -1.
  EXPECT_EQ(def.ToCSV(), "\"A \"\"B\"\"\",\"MSK\",\"a\\nb\",-1");
  def.FSwitchXY = false;
  def.FBoundingBox = CSRect({3, 4, 0}, {1, 2, 0});
  def.FBoundingBoxValid = true;
  // Without a swap the fourth field is 0. A valid box is appended as a fifth quoted field in
  // sorted order: 3 4 1 2 is written as 1 2 3 4.
  EXPECT_EQ(def.ToCSV(), "\"A \"\"B\"\"\",\"MSK\",\"a\\nb\",0,\"1 2 3 4\"");
  // A blank caption is written empty, and the fourth field is always present.
  EXPECT_EQ(MakeDef("  ", "", "").ToCSV(), "\"\",\"\",\"\",0");
}

TEST(CoordinateReferenceDefCSV, ParametersRoundTripWhateverTheyHold) {
  // Several texts already look like escape sequences or end in a backslash. The encoding must keep
  // these apart from the line breaks it encodes.
  const char* const parameters[] = {
      "plain",
      "two\r\nlines",
      "lone\nLF and lone\rCR\r\n\r\n",
      "C:\\new\\x0A\\data\\",
      "back\\\r\nslash before break",
      "\\\\n and \\x5C and \\x0d",
      "{\"Zones\":[{\"Caption\":\"a\\nb\",\"Parameters\":\"LOCAL_CS[\\\"Z\\\"]\",\"Path\":\"\\\\\\\\srv\\\\x\"}]}",
      "\r\n",
      "\\",
      "\"quoted\", with, commas",
  };
  for (const char* text : parameters) {
    TCoordinateReferenceDef def = MakeDef("Caption", "MSK", text);
    const std::string row = def.ToCSV();
    // A row must hold no CR or LF, since a raw break would split it in the list file.
    EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos) << row;
    TCoordinateReferenceDef back;
    ASSERT_TRUE(back.TryFromCSV(row).Success()) << row;
    EXPECT_EQ(back.FParameters, text) << row;
    EXPECT_EQ(CSVDecodeParameters(CSVEncodeParameters(text)), text);
  }
}

TEST(CoordinateReferenceDefCSV, RowsWrittenTheOldWayReadAsBefore) {
  struct TCase {
    const char* Field;
    const char* Parameters;
  };
  // Older rows keep their reading. Backslash-n decodes to CRLF, even inside a path and even after
  // another backslash. Other backslash sequences, hex-like ones and a trailing backslash stay as
  // they are.
  const TCase cases[] = {
      {"a\\nb", "a\r\nb"},
      {"C:\\data\\new", "C:\\data\r\new"},
      {"\\\\n", "\\\r\n"},
      {"{\"a\":\"\\\\x\\\"\\/\"}", "{\"a\":\"\\\\x\\\"\\/\"}"},
      {"\\x41 \\x0 \\x", "\\x41 \\x0 \\x"},
      {"trailing \\", "trailing \\"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CSVDecodeParameters(c.Field), c.Parameters) << c.Field;
  // Text the old escape served well is written as it always was.
  EXPECT_EQ(CSVEncodeParameters("a\r\nb \\data {\"q\":\"\\\"\"}"), "a\\nb \\data {\"q\":\"\\\"\"}");
}

TEST(CoordinateReferenceDefCSV, ReadsFieldFourAsSwitchOrBox) {
  struct TCase {
    const char* Row;
    bool SwitchXY;
    bool BoxValid;
    double X1, Y1, X2, Y2;
  };
  // Field four may be a Boolean (-1, true or FALSE) or, when quoted, a box with no swap. A bad box
  // in field five leaves only the box invalid. An unreadable field four disables both even with a
  // good box after it, and fields past five are ignored.
  const TCase cases[] = {
      {R"("A","F","P")", false, false, 0, 0, 0, 0},
      {R"("A","F","P",-1)", true, false, 0, 0, 0, 0},
      {R"("A","F","P",0,"3 4 1 2")", false, true, 1, 2, 3, 4},
      {R"("A","F","P","3 4 1 2")", false, true, 1, 2, 3, 4},
      {R"("A","F","P",true,"1 2 3 4")", true, true, 1, 2, 3, 4},
      {R"("A","F","P",FALSE)", false, false, 0, 0, 0, 0},
      {R"("A","F","P",-1,"bad box")", true, false, 0, 0, 0, 0},
      {R"("A","F","P","bad","1 2 3 4")", false, false, 0, 0, 0, 0},
      {R"("A","F","P",-1,"1 2 3 4","ignored")", true, true, 1, 2, 3, 4},
  };
  for (const TCase& c : cases) {
    TCoordinateReferenceDef def;
    ASSERT_TRUE(def.TryFromCSV(c.Row).Success()) << c.Row;
    EXPECT_EQ(def.FCaption, "A");
    EXPECT_EQ(def.FParameters, "P");
    EXPECT_EQ(def.FSwitchXY, c.SwitchXY) << c.Row;
    EXPECT_EQ(def.FBoundingBoxValid, c.BoxValid) << c.Row;
    if (c.BoxValid) ExpectRect(def.FBoundingBox, c.X1, c.Y1, c.X2, c.Y2);
  }
}

TEST(CoordinateReferenceDefCSV, BadRowsReportAndKeepTheDef) {
  const TCoordinateReferenceDef before = FullDef();
  struct TCase {
    const char* Row;
    std::string Message;
  };
  const TCase cases[] = {
      {"", std::string(kCSDataError) + ": Данные пустые"},
      {"  \t ", std::string(kCSDataError) + ": Данные пустые"},
      {R"("A","F")", std::string(kCSDataError) + ": Неверный формат описания системы координат"},
      {"A", std::string(kCSDataError) + ": Неверный формат описания системы координат"},
  };
  for (const TCase& c : cases) {
    TCoordinateReferenceDef def = before;
    const TFunctionResult result = def.TryFromCSV(c.Row);
    EXPECT_TRUE(result.Fail()) << c.Row;
    EXPECT_EQ(result.FMessage, c.Message);
    ExpectSameDef(def, before);
    try {
      def.FromCSV(c.Row);
      ADD_FAILURE() << "FromCSV did not raise for " << c.Row;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(CoordinateReferenceDefCSV, SplitsRowsStrictly) {
  using TFields = std::vector<std::string>;
  // Doubled quotes unescape. Unquoted fields keep their blanks, and a trailing comma adds a final
  // empty field.
  EXPECT_EQ(SplitCSVRow(R"("a ""b""", c ,"",)"), (TFields{"a \"b\"", " c ", "", ""}));
  EXPECT_EQ(SplitCSVRow(R"("a,b",c)"), (TFields{"a,b", "c"}));
  // An unclosed quote runs to the end of the row.
  EXPECT_EQ(SplitCSVRow(R"("open, to the end)"), (TFields{"open, to the end"}));
  // A quote mid-field ends the quoted part, and the rest joins the same field.
  EXPECT_EQ(SplitCSVRow(R"("a"b,c)"), (TFields{"ab", "c"}));
  EXPECT_EQ(SplitCSVRow(","), (TFields{"", ""}));
  // An empty row gives no fields at all, unlike a lone comma, which gives two empty ones.
  EXPECT_TRUE(SplitCSVRow("").empty());
}

TEST(CoordinateReferenceDefCSV, WholeDefRoundTrips) {
  const TCoordinateReferenceDef def = FullDef();
  TCoordinateReferenceDef back;
  ASSERT_TRUE(back.TryFromCSV(def.ToCSV()).Success());
  // The row carries no type.
  TCoordinateReferenceDef expected = def;
  expected.FCSType = csUnknown;
  ExpectSameDef(back, expected);
  // IsEqual also holds, since it ignores the type as well as blanks and case.
  EXPECT_TRUE(back.IsEqual(def));
}

// ---------------------------------------------------------------------------------------------------------
// JSON and XML

TEST(CoordinateReferenceDefJSON, WritesOnlyWhatIsSetAndReadsBack) {
  TRef<IJSONObject> object = TJSON::JSONObject();
  // The stale key vanishes, so WriteToJson clears the object first. A def with default type, no
  // swap and no box writes only caption, format and parameters.
  object->Add("Stale", 1);
  MakeDef("A", "F", "P").WriteToJson(object);
  EXPECT_EQ(object->ToString(), R"({"Caption":"A","Format":"F","Parameters":"P"})");

  const TCoordinateReferenceDef def = FullDef();
  def.WriteToJson(object);
  // FullDef sets every field, giving six keys.
  EXPECT_EQ(object->Count(), 6);
  // The text writer's form reads back (the model's own text copies the line breaks of the parameters).
  std::string text;
  TTextJSONWriter::Write(object->AsJSONValue(), text);
  TCoordinateReferenceDef back;
  // Reparsing the written text rather than the object tests the parameters after real JSON
  // escaping.
  back.ReadFromJson(TJSON::FromJSONString(text)->GetAsObject());
  ExpectSameDef(back, def);

  // Defaults and trimming of what is read.
  back.ReadFromJson(
      TJSON::FromJSONString(R"({"Type":" local ","Format":" F ","Parameters":" P ","BBox":"bad"})")->GetAsObject());
  EXPECT_EQ(back.FCSType, csLocal);
  EXPECT_EQ(back.FCaption, "");
  EXPECT_EQ(back.FFormat, "F");
  EXPECT_EQ(back.FParameters, " P ");
  EXPECT_FALSE(back.FSwitchXY);
  EXPECT_FALSE(back.FBoundingBoxValid);
  back.ReadFromJson(TJSON::FromJSONString(R"({"Type":"Other","Format":"F","Parameters":"P"})")->GetAsObject());
  // An unrecognised type text becomes csUnknown.
  EXPECT_EQ(back.FCSType, csUnknown);
}

TEST(CoordinateReferenceDefJSON, FormatAndParametersAreRequired) {
  TCoordinateReferenceDef def;
  // A missing Parameters or Format raises, while Caption is optional.
  EXPECT_THROW(def.ReadFromJson(TJSON::FromJSONString(R"({"Caption":"A","Format":"F"})")->GetAsObject()),
               EQelSysJSONPropertyNotFoundException);
  EXPECT_THROW(def.ReadFromJson(TJSON::FromJSONString(R"({"Parameters":"P"})")->GetAsObject()),
               EQelSysJSONPropertyNotFoundException);
}

TEST(CoordinateReferenceDefXML, RoundTripsThroughAWindows1251File) {
  for (const TCoordinateReferenceDef& def : {FullDef(), MakeDef("A", "F", "P")}) {
    TXmlDocument document;
    // Each def is saved, encoded as windows-1251 bytes and reloaded. FullDef's caption includes a
    // character that code page lacks.
    def.SaveToXml(document.CreateDocumentElement("DatabaseCoordinateReference"));
    TXmlDocument loaded;
    loaded.LoadFromBytes(document.SaveToBytes("windows-1251"));
    // The target starts as another def, so loading must overwrite every field.
    TCoordinateReferenceDef back = CoordinateReferenceDefFromCaption("old");
    back.LoadFromXml(loaded.DocumentElement());
    ExpectSameDef(back, def);
  }
}

TEST(CoordinateReferenceDefXML, SavingOverAnotherDefLeavesNothingOfIt) {
  TXmlDocument document;
  TXmlElement node = document.CreateDocumentElement("CS");
  node.SetAttr("Version", "1");
  node.AppendElement("Comment").SetText("kept");
  FullDef().SaveToXml(node);
  const TCoordinateReferenceDef plain = MakeDef("A", "F", "P");
  // Saving over a node drops its attributes but keeps unrelated child elements. Nothing of the
  // earlier FullDef survives, such as its box or swap.
  plain.SaveToXml(node);
  EXPECT_FALSE(node.HasAttr("Version"));
  EXPECT_EQ(node.GetChildText("Comment"), "kept");
  TCoordinateReferenceDef back;
  back.LoadFromXml(node);
  ExpectSameDef(back, plain);

  // Strict Boolean, and a nil node does nothing.
  node.SetChildText("SwitchXY", "yes");
  // "yes" is not accepted as a Boolean.
  EXPECT_THROW(back.LoadFromXml(node), EConvertError);
  TCoordinateReferenceDef untouched = FullDef();
  // A default TXmlElement is nil. Loading from it leaves the def as it was, and saving to it does
  // not raise.
  untouched.LoadFromXml(TXmlElement());
  ExpectSameDef(untouched, FullDef());
  untouched.SaveToXml(TXmlElement());
}

// ---------------------------------------------------------------------------------------------------------
// References and lists

TEST(CoordinateReference, CloneAssignAndSameness) {
  TRef<TCoordinateReference> a = MakeRef<TCoordinateReference>(" F ", "P", csLocal);
  // The format-parameters-type constructor trims the format.
  EXPECT_EQ(a->Format(), "F");
  EXPECT_EQ(a->CSType(), csLocal);
  a->SetCaption("A");
  a->SetDescription("about A");
  TRef<TCoordinateReference> data = MakeRef<TCoordinateReference>(MakeDef("D", "F", "Q"));
  a->SetData(data.Get());

  TRef<TCoordinateReference> clone = a->Clone();
  EXPECT_NE(clone.Get(), a.Get());
  ExpectSameDef(clone->Def(), a->Def());
  EXPECT_EQ(clone->Description(), "about A");
  EXPECT_EQ(clone->Data(), data.Get());
  // The three counted references are the test's own, a's and the clone's, so the clone shares the
  // data object instead of copying it.
  EXPECT_EQ(data->RefCount(), 3);

  TRef<TCoordinateReference> b = MakeRef<TCoordinateReference>(CoordinateReferenceDefFromCaption("B"));
  // Assign copies the def and shares the same data object.
  b->Assign(*a);
  EXPECT_EQ(b->Caption(), "A");
  EXPECT_EQ(b->Data(), data.Get());
  EXPECT_TRUE(a->IsSame(b.Get()));
  // A reference is never the same as nullptr, and a null pointer counts as a null reference.
  EXPECT_FALSE(a->IsSame(nullptr));
  EXPECT_TRUE(TCoordinateReference::IsNull(nullptr));

  TRef<TCoordinateReference> local = MakeRef<TCoordinateReference>(CoordinateReferenceDefFromCaption("L"));
  EXPECT_TRUE(local->IsNull());
  // A caption-only reference is null and, like null defs, is not the same even as itself.
  EXPECT_FALSE(local->IsSame(local.Get()));
  b->Clear();
  // Clear empties the description as well as the caption.
  EXPECT_EQ(b->Caption(), "");
  EXPECT_EQ(b->Description(), "");
}

TEST(CoordinateReferenceFormatList, FindsFormatsByNameIgnoringCase) {
  TCoordinateReferenceFormatList provided;
  provided.Add(MakeRef<TCoordinateReferenceFormat>("GDAL.EPSG", "EPSG", "Код EPSG").Get());
  provided.Add(MakeRef<TCoordinateReferenceFormat>("MSK", "МСК", "").Get());
  TCoordinateReferenceFormatList formats(false);
  formats.Add(MakeRef<TCoordinateReferenceFormat>("GDAL.WKT", "WKT", "").Get());
  // AddRange adds the same objects, so the lookup returns the very item held by provided.
  formats.AddRange(provided);
  ASSERT_EQ(formats.Count(), 3);
  EXPECT_EQ(formats.FindByName("msk"), provided.GetItem(1));
  EXPECT_EQ(formats.FindByName("gdal.epsg")->Def().Description, "Код EPSG");
  // Names match whole and ignore case; "GDAL" does not find "GDAL.EPSG".
  EXPECT_EQ(formats.FindByName("GDAL"), nullptr);
  // The instance IsSame trims the query and ignores case.
  EXPECT_TRUE(provided.GetItem(1)->IsSame(" Msk "));
  EXPECT_TRUE(TCoordinateReferenceFormat::IsSame("msk", "MSK"));
}

TEST(CoordinateReferenceList, RemoveDuplicatesKeepsTheFirstOfEachDatum) {
  TCoordinateReferenceList list;
  TCoordinateReference* a = list.Add(MakeRef<TCoordinateReference>(MakeDef("A", "F", "P")).Get());
  list.Add(MakeRef<TCoordinateReference>(MakeDef("B", "F", "P")).Get());
  list.Add(MakeRef<TCoordinateReference>(CoordinateReferenceDefFromCaption("C")).Get());
  TCoordinateReference* swapped = list.Add(MakeRef<TCoordinateReference>(MakeDef("D", "F", "P", true)).Get());
  // FindByDef returns the first reference with that datum.
  EXPECT_EQ(list.FindByDef("F", "P"), a);
  // IndexOfByDef ignores the caption but matches the swap flag, so it finds the fourth item.
  EXPECT_EQ(list.IndexOfByDef(MakeDef("", "F", "P", true)), 3);
  list.RemoveDuplicates();
  // B shares A's datum and is dropped. The null C is dropped as well, and the swapped D is kept.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0), a);
  EXPECT_EQ(list.GetItem(1), swapped);

  // datums compared as IsSameDatum compares them: trimmed, the format with its case, whole fields
  TCoordinateReferenceList mixed;
  for (const TCoordinateReferenceDef& def :
       {MakeDef("1", "F", "P"), MakeDef("2", " F ", " P "), MakeDef("3", "f", "P"), MakeDef("4", "F1", "P"),
        MakeDef("5", "F", "1P"), MakeDef("6", "F", "P", true), MakeDef("7", "F", ""), MakeDef("8", "f", "P"),
        MakeDef("9", "F", "1P", true)})
    mixed.Add(MakeRef<TCoordinateReference>(def).Get());
  mixed.RemoveDuplicates();
  std::string captions;
  for (const TCoordinateReference* reference : mixed) captions += reference->Caption();
  // Trace: 2 equals 1 once trimmed, and 8 equals 3; 7, with empty parameters, is dropped too. 4,
  // 5, 6 and 9 each differ in format, parameters or swap, giving 134569.
  EXPECT_EQ(captions, "134569");
}

TEST(CoordinateReferenceList, JsonArrayRoundTrip) {
  TCoordinateReferenceList list;
  list.Add(MakeRef<TCoordinateReference>(FullDef()).Get());
  list.Add(MakeRef<TCoordinateReference>(MakeDef("", "GDAL.EPSG", "4326")).Get());
  TRef<IJSONArray> array = TJSON::JSONArray();
  array->Add(5);
  // The stale 5 is gone afterwards, so WriteToJson clears the array and writes one object per
  // reference.
  list.WriteToJson(array);
  ASSERT_EQ(array->Count(), 2);

  TCoordinateReferenceList back;
  back.Add(MakeRef<TCoordinateReference>(MakeDef("old", "F", "P")).Get());
  std::string text;
  TTextJSONWriter::Write(array->AsJSONValue(), text);
  // ReadFromJson replaces the old item instead of appending to it.
  back.ReadFromJson(TJSON::FromJSONString(text)->GetAsArray());
  ASSERT_EQ(back.Count(), 2);
  ExpectSameDef(back.GetItem(0)->Def(), FullDef());
  ExpectSameDef(back.GetItem(1)->Def(), MakeDef("", "GDAL.EPSG", "4326"));
}

// The references of the fixture lists, in order; their last line (two fields) does not read.
void ExpectFixtureReferences(const TCoordinateReferenceList& aList) {
  // Seven references come before the last line of the fixture, which does not read.
  ASSERT_EQ(aList.Count(), 7);
  TCoordinateReferenceDef expected = MakeDef("Пулково 1942 / Гаусс-Крюгер зона 7", "GDAL.EPSG", "28407");
  ExpectSameDef(aList.GetItem(0)->Def(), expected);

  expected = MakeDef("МСК-50 \"зона 1\"", "GDAL.PROJ4",
                     "+proj=tmerc +lat_0=0 +lon_0=35.48333333333 +k=1 +x_0=1250000 +y_0=-5712900.566 +ellps=krass "
                     "+units=m +no_defs",
                     true);
  expected.FBoundingBox = CSRect({1200000, 400000, 0}, {1400000, 600000, 0});
  expected.FBoundingBoxValid = true;
  ExpectSameDef(aList.GetItem(1)->Def(), expected);

  ExpectSameDef(aList.GetItem(2)->Def(),
                MakeDef("Local WKT", "GDAL.WKT", "LOCAL_CS[\"Local\",\r\nLOCAL_DATUM[\"Any\",0],\r\nUNIT[\"metre\",1]]"));

  expected = MakeDef("Box only", "GDAL.EPSG", "4326");
  expected.FBoundingBox = CSRect({10, 40, 0}, {20, 50, 0});
  expected.FBoundingBoxValid = true;
  ExpectSameDef(aList.GetItem(3)->Def(), expected);
  ExpectSameDef(aList.GetItem(4)->Def(), MakeDef("WGS 84", "GDAL.EPSG", "4326"));

  // Escaped quotes of the JSON text stay as they were written.
  const TCoordinateReferenceDef& zoned = aList.GetItem(5)->Def();
  EXPECT_EQ(zoned.FCaption, "МСК зоны");
  EXPECT_EQ(zoned.FParameters,
            R"({"Zones":[{"Caption":"Зона 1","Format":"GDAL.WKT","Parameters":"LOCAL_CS[\"Z1\"]"}]})");
  // Reparsing the parameters as JSON proves the escaped quotes are still valid JSON, decoding to
  // plain quotes.
  EXPECT_EQ(std::string(TJSON::FromJSONString(zoned.FParameters)->GetAsObject()->GetValue("Zones").FJSONValue
                            ->GetAsArray()->Items(0).FJSONValue->GetAsObject()->GetValue("Parameters")),
            "LOCAL_CS[\"Z1\"]");

  ExpectSameDef(aList.GetItem(6)->Def(), MakeDef("Меркатор", "GDAL.EPSG", "3857", true));
}

TEST(CoordinateReferenceList, LoadsTheFixtureListsInBothEncodings) {
  const std::string error = std::string(kCSDataError) + ": Неверный формат описания системы координат";
  for (const char* name : {"references-cp1251.korvancs", "references-utf8bom.korvancs"}) {
    SCOPED_TRACE(name);
    TCoordinateReferenceList list;
    TFileStream file(DataFile(name), fmOpenRead);
    const TFunctionResult result = list.TryLoadFromStream(file);
    // The bad last line makes the result rsError, yet the seven rows before it stay in the list.
    EXPECT_EQ(result.FStatus, rsError);
    EXPECT_EQ(result.FMessage, error);
    ExpectFixtureReferences(list);

    // Loading appends, and raises the line's error when asked.
    TCoordinateReferenceList appended;
    appended.Add(MakeRef<TCoordinateReference>(MakeDef("first", "F", "P")).Get());
    try {
      // With true, loading raises only after appending, so the count is 1 + 7 = 8. With false it
      // stays silent and appends seven more: 15.
      appended.LoadFromCSFile(DataFile(name), true);
      ADD_FAILURE() << "no exception";
    } catch (const ECoordinateSystemError& e) {
      EXPECT_EQ(e.Message(), error);
    }
    EXPECT_EQ(appended.Count(), 8);
    appended.LoadFromCSFile(DataFile(name), false);
    EXPECT_EQ(appended.Count(), 15);
  }
}

// The first row that does not read, a blank line included, ends the loading with its error; the rows
// before it stay. A file with lines in two encodings adds nothing.
TEST(CoordinateReferenceList, TheFirstBlankOrBadRowEndsTheLoading) {
  const std::string empty = std::string(kCSDataError) + ": Данные пустые";
  struct TCase {
    std::string Text;
    int32_t Count;
    std::string Message;
  } cases[] = {
      {"\"A\",\"F\",\"1\"\r\n\"B\",\"F\",\"2\"\r\n\r\n\"C\",\"F\",\"3\"\r\n", 2, empty},
      {"\"A\",\"F\",\"1\"\r\n\"B\",\"F\",\"2\"\r\n\r\n\r\n", 2, empty},
      {"\"A\",\"F\",\"1\"\r\n  \t \r\n\"B\",\"F\",\"2\"", 1, empty},
      {"\"A\",\"F\",\"1\"\r\n" + std::string(4, '\0') + "\r\n\"B\",\"F\",\"2\"\r\n", 1, empty},
      {"\r\n\"A\",\"F\",\"1\"\r\n", 0, empty},
      {"\"A\",\"F\",\"1\"\r\n\"B\",\"F\"\r\n\"C\",\"F\",\"3\"", 1,
       std::string(kCSDataError) + ": Неверный формат описания системы координат"},
      {"\"A\",\"F\",\"1\"\r\n\"B\",\"F\",\"2\"\r\n", 2, ""},
      {"\"A\",\"F\",\"1\"\n\"B\",\"F\",\"2\"", 2, ""},
      // "Зона" in UTF-8, then in code page 1251: read as either, one of them would be garbled.
      {"\"A\",\"F\",\"1\"\r\n\"Зона\",\"F\",\"2\"\r\n\"\xC7\xEE\xED\xE0\",\"F\",\"3\"\r\n", 0,
       std::string(kUnsupportedEncoding) +
           ": Файл содержит строки в двух кодировках (строка 2 в UTF-8, строка 3 в Windows-1251): прочитанные в "
           "одной из них, строки другой исказились бы; сохраните файл целиком в одной кодировке"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string text = c.Text;
    // The stream is built from the string's bytes, so embedded NULs reach the reader.
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    TCoordinateReferenceList list;
    const TFunctionResult result = list.TryLoadFromStream(stream);
    EXPECT_EQ(result.Fail(), !c.Message.empty());
    EXPECT_EQ(result.FMessage, c.Message);
    EXPECT_EQ(list.Count(), c.Count);
  }
}

// A list is read whatever its size.
TEST(CoordinateReferenceList, ReadsAListOfAnySize) {
  // 17 << 20 is 17,825,792 bytes in a single parameter field.
  const std::string rows = "\"A\",\"F\",\"1\"\r\n\"B\",\"F\",\"" + std::string(size_t{17} << 20, 'x') + "\"\r\n";
  TMemoryStream stream(std::vector<uint8_t>(rows.begin(), rows.end()));
  TCoordinateReferenceList list;
  const TFunctionResult result = list.TryLoadFromStream(stream);
  EXPECT_FALSE(result.Fail()) << result.FMessage;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(1)->Parameters().size(), size_t{17} << 20);
}

TEST(CoordinateReferenceList, RefusesUtf16Lists) {
  TCoordinateReferenceList list;
  TFileStream file(DataFile("references-utf16.korvancs"), fmOpenRead);
  const TFunctionResult result = list.TryLoadFromStream(file);
  EXPECT_TRUE(result.Fail());
  // A UTF-16 list gives the bare message and adds nothing.
  EXPECT_EQ(result.FMessage, kUnsupportedEncoding);
  EXPECT_EQ(list.Count(), 0);

  // With false the refusal is silent; with true it raises the same message.
  list.LoadFromCSFile(DataFile("references-utf16.korvancs"), false);
  EXPECT_EQ(list.Count(), 0);
  try {
    list.LoadFromCSFile(DataFile("references-utf16.korvancs"), true);
    ADD_FAILURE() << "no exception";
  } catch (const ECoordinateSystemError& e) {
    EXPECT_EQ(e.Message(), kUnsupportedEncoding);
  }
  // A missing file is no error.
  list.LoadFromCSFile(DataFile("missing.korvancs"), true);
  EXPECT_EQ(list.Count(), 0);
}

// Lists are written in code page 1251; only a text with a character 1251 cannot hold goes as UTF-8 with
// a byte-order mark. Both read back.
TEST(CoordinateReferenceList, SavesInCodePage1251AndReadsItBack) {
  const TCoordinateReferenceDef cyrillic = MakeDef("МСК-50 \"зона 1\"", "GDAL.WKT", "LOCAL_CS[\"x\"]\nEND");
  const TCoordinateReferenceDef foreign = MakeDef("Zone ✓ 中", "GDAL.WKT", "LOCAL_CS[\"y\"]");
  struct TCase {
    std::vector<TCoordinateReferenceDef> Defs;
    std::string Start; // the first bytes of the file
  } cases[] = {
      {{cyrillic, MakeDef("Пулково", "GDAL.EPSG", "28407", true)}, "\"\xCC\xD1\xCA"},
      {{cyrillic, FullDef(), foreign}, "\xEF\xBB\xBF\"\xD0\x9C"},
  };
  const std::string fileName = ScratchFile("saved.korvancs");
  for (const TCase& c : cases) {
    TCoordinateReferenceList list;
    for (const TCoordinateReferenceDef& def : c.Defs) list.Add(MakeRef<TCoordinateReference>(def).Get());
    list.SaveToCSFile(fileName, true);
    const std::string bytes = FileBytes(fileName);
    EXPECT_EQ(bytes.substr(0, c.Start.size()), c.Start);
    // Every row ends with CRLF, the last included.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    TCoordinateReferenceList back;
    back.LoadFromCSFile(fileName, true);
    ASSERT_EQ(back.Count(), list.Count());
    for (int32_t i = 0; i < list.Count(); ++i) {
      TCoordinateReferenceDef expected = list.GetItem(i)->Def();
      // Rows carry no type, so the expected type is reset.
      expected.FCSType = csUnknown;
      ExpectSameDef(back.GetItem(i)->Def(), expected);
    }
  }

  TCoordinateReferenceList().SaveToCSFile(fileName, false);
  // An empty list writes an empty file, with neither mark nor line break.
  EXPECT_EQ(FileBytes(fileName), "");
  std::remove(fileName.c_str());
  TCoordinateReferenceList list;
  list.Add(MakeRef<TCoordinateReference>(FullDef()).Get());
  // A folder that does not exist makes file creation raise EFCreateError.
  EXPECT_THROW(list.SaveToCSFile(ScratchFile("no-such-folder/x.korvancs"), false), EFCreateError);
}

// A caption holding line breaks is kept in its quoted field, and the rows after it still read.
TEST(CoordinateReferenceList, CaptionsWithLineBreaksReadBack) {
  // The caption holds a lone LF and a lone CR, and the box adds a fifth field after it.
  TCoordinateReferenceDef boxed = MakeDef("Зона\nвосточная\rчасть", "MSK", "p2");
  boxed.FBoundingBox = CSRect({1, 2, 0}, {3, 4, 0});
  boxed.FBoundingBoxValid = true;
  const TCoordinateReferenceDef defs[] = {MakeDef("МСК-50\r\nзона 1", "GDAL.EPSG", "28407", true), boxed,
                                          MakeDef("Последняя", "GDAL.EPSG", "3857")};
  TCoordinateReferenceList list;
  for (const TCoordinateReferenceDef& def : defs) list.Add(MakeRef<TCoordinateReference>(def).Get());
  const std::string fileName = ScratchFile("captions.korvancs");
  list.SaveToCSFile(fileName, true);
  TCoordinateReferenceList back;
  TFileStream file(fileName, fmOpenRead);
  const TFunctionResult result = back.TryLoadFromStream(file);
  // The file is removed before the checks, so a failing assertion leaves no scratch file behind.
  std::remove(fileName.c_str());
  EXPECT_TRUE(result.Success()) << result.FMessage;
  ASSERT_EQ(back.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) ExpectSameDef(back.GetItem(i)->Def(), defs[i]);
}

// UTF-8 without a mark (as a text editor saves it) reads as UTF-8; a UTF-8 mark before bytes that are not
// UTF-8 is refused.
TEST(CoordinateReferenceList, ReadsUnmarkedUtf8AndRefusesABrokenMark) {
  struct TCase {
    std::string Bytes;
    std::string Message;
    std::vector<std::string> Captions;
  } cases[] = {
      {"\"Заозёрная\",\"F\",\"P\"\r\n\"Верхнеречная\",\"F\",\"Q\"\r\n", "", {"Заозёрная", "Верхнеречная"}},
      {"\"\xC7\xE0\xF0\xE5\xF7\xFC\xE5\",\"F\",\"P\"\r\n", "", {"Заречье"}},
      {"\xEF\xBB\xBF\"\xC7\xE0\xF0\xE5\xF7\xFC\xE5\",\"F\",\"P\"\r\n",
       std::string(kUnsupportedEncoding) +
           ": Файл начинается с метки кодировки UTF-8, но содержит байты, недопустимые в UTF-8",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    TMemoryStream stream(std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
    TCoordinateReferenceList list;
    const TFunctionResult result = list.TryLoadFromStream(stream);
    EXPECT_EQ(result.FMessage, c.Message);
    std::vector<std::string> captions;
    for (int32_t i = 0; i < list.Count(); ++i) captions.push_back(list.GetItem(i)->Def().FCaption);
    EXPECT_EQ(captions, c.Captions);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The transformation base

TEST(CoordinateTransformation, RaisingFormsAndEnds) {
  const TCoordinateReferenceDef a = MakeDef("A", "F", "PA");
  const TCoordinateReferenceDef b = MakeDef("B", "F", "PB");
  TRef<TCoordinateTransformation> shift =
      MakeRef<TAffineCoordinateSystemTransformer>(a, b, TTransformMatrix{1, 0, 0, 1, 100, 0});
  // Both test both ends.
  const TCoordinateReferenceDef other = MakeDef("C", "F", "PC");
  EXPECT_TRUE(shift->IsSource(a));
  EXPECT_TRUE(shift->IsSource(b));
  EXPECT_FALSE(shift->IsSource(other));
  EXPECT_TRUE(shift->IsTarget(b));
  EXPECT_TRUE(shift->IsTarget(a));
  EXPECT_FALSE(shift->IsTarget(other));
  // Z passes through untouched.
  EXPECT_TRUE(shift->TransformPoint({1, 2, 3}).IsEqual({101, 2, 3}));
  EXPECT_TRUE(shift->InverseTransformRect(CSRect({100, 0, 0}, {101, 1, 0})).IsEqual(CSRect({0, 0, 0}, {1, 1, 0})));
  const TCSPointDynArray points = shift->TransformPoints({{{0, 0, 0}, {1, 1, 1}}});
  ASSERT_EQ(points.Points.size(), 2u);
  EXPECT_TRUE(points.Points[1].IsEqual({101, 1, 1}));
  // An empty point array raises.
  EXPECT_THROW(shift->TransformPoints({}), Exception);
  TCSPoint back{100, 5, 0};
  // The point is transformed in place: (100, 5) maps back to (0, 5).
  ASSERT_TRUE(shift->TryInverseTransformPoint(back));
  EXPECT_TRUE(back.IsEqual({0, 5, 0}));

  TRef<TCoordinateTransformation> singular =
      MakeRef<TAffineCoordinateSystemTransformer>(a, b, TTransformMatrix{1, 2, 2, 4, 0, 0});
  try {
    singular->TransformRect(CSRect({0, 0, 0}, {1, 1, 0}));
    ADD_FAILURE() << "no exception";
  } catch (const ECoordinateSystemTransformerError& e) {
    EXPECT_EQ(e.Message(), "Ошибка аффинного преобразования. Задана вырожденная матрица");
  }
  TCSPoint unchanged{1, 1, 0};
  // The try form returns false and leaves the point as it was instead of raising.
  EXPECT_FALSE(singular->TryInverseTransformPoint(unchanged));
  EXPECT_TRUE(unchanged.IsEqual({1, 1, 0}));

  TCoordinateTransformationList list;
  list.Add(singular.Get());
  list.Add(shift.Get());
  // The first match in list order wins, and the search is directional: b to a finds nothing,
  // though IsSource and IsTarget accept either end.
  EXPECT_EQ(list.FindBySourceAndTarget(a, b), singular.Get());
  EXPECT_EQ(list.FindBySourceAndTarget(b, a), nullptr);
}

TEST(CoordinateTransformation, ScopeBoundsCarryOpenAxesAsZero) {
  TRef<TCoordinateTransformation> shift = MakeRef<TAffineCoordinateSystemTransformer>(
      MakeDef("A", "F", "PA"), MakeDef("B", "F", "PB"), TTransformMatrix{2, 0, 0, 1, 10, 20});
  TCSScopeBounds box = TCSScopeBounds::CreateFrom(CSRect({0, 0, 0}, {5, 5, 0}));
  ASSERT_TRUE(shift->TryTransformScopeBounds(box));
  // The box (0,0)-(5,5) becomes X 10..20 and Y 20..25.
  EXPECT_EQ(box.ToString(), "10 20 20 25");
  EXPECT_TRUE(box.FXYValid);

  TCSScopeBounds strip;
  strip.BuildFromPoints({0, 5, 0}, {10, 5, 0});
  ASSERT_TRUE(shift->TryTransformScopeBounds(strip));
  // The valid X range 0..10 becomes 10..30. The open Y axis is carried, and printed, as 0.
  EXPECT_EQ(strip.ToString(), "10 0 30 0");
  EXPECT_TRUE(strip.FXValid);
  EXPECT_FALSE(strip.FYValid);

  TCSScopeBounds none;
  none.FX1 = 7;
  // Bounds with no valid axis are left untouched and still report success.
  ASSERT_TRUE(shift->TryTransformScopeBounds(none));
  EXPECT_EQ(none.FX1, 7);

  TRef<TCoordinateTransformation> singular =
      MakeRef<TAffineCoordinateSystemTransformer>(TTransformMatrix{0, 0, 0, 0, 0, 0});
  // The all-zero matrix is singular, so a bounded box cannot be transformed.
  EXPECT_FALSE(singular->TryTransformScopeBounds(box));
}

} // namespace
