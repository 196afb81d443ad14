#include <gtest/gtest.h>

#include <functional>

#include "import/IUtils.h"
#include "import/MIFMID.h"
#include "MifMidTestText.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

std::unique_ptr<TMemoryStream> StreamOf(const std::string& aText) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(aText.data(), static_cast<int64_t>(aText.size()));
  stream->SetPosition(0);
  return stream;
}

std::string ConvertIds(const std::string& aName) {
  if (SameText(aName, "ID")) return "_ID";
  if (SameText(aName, "SIMID")) return "_SIMID";
  return aName;
}

// A parser over MIF (and optionally MID) text held in memory.
struct TParserFixture {
  TParserFixture(const std::string& aMif, const std::string* aMid = nullptr)
      : Mif(StreamOf(aMif)), Mid(aMid ? StreamOf(*aMid) : nullptr),
        Parser(std::make_unique<TMIFMIDParser>(Mif.get(), Mid.get(), &Info, ConvertIds, 65001, 1000)) {}

  TMIFInfo Info;
  std::unique_ptr<TMemoryStream> Mif;
  std::unique_ptr<TMemoryStream> Mid;
  std::unique_ptr<TMIFMIDParser> Parser;
};

std::string ErrorOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "<no error>";
}

const std::string kHeader = "Version 300\nCharset \"WindowsCyrillic\"\nDelimiter \",\"\nColumns 2\n"
                            "  ID Integer\n  Name Char(20)\nData\n";

TEST(MIFMIDParser, ReadsTheHeader) {
  TParserFixture f("\n" + kHeader +
                   "Unique 1, 2\nIndex 3\nCoordSys Earth Projection 1, 104\n"
                   "Transform 1.5, 2, 0.5, -1\nData\n");
  EXPECT_EQ(f.Info.Version, "300");
  EXPECT_EQ(f.Info.Charset, "WindowsCyrillic");
  EXPECT_EQ(f.Info.Delimiter, ",");
  ASSERT_EQ(f.Info.ColumnInfoList.Count(), 2);
  const TMIFColumnInfo* id = f.Info.ColumnInfoList.Get(0);
  EXPECT_EQ(id->Name, "_ID");
  EXPECT_EQ(id->OriginName, "ID");
  EXPECT_EQ(id->ColumnType, mctInteger);
  const TMIFColumnInfo* name = f.Info.ColumnInfoList.Get(1);
  EXPECT_EQ(name->Name, "Name");
  EXPECT_EQ(name->ColumnType, mctChar);
  EXPECT_EQ(name->Width, 20);
  // The header ends at the first Data line.
  EXPECT_TRUE(f.Info.Unique.empty());
  EXPECT_TRUE(f.Info.Coordsys.empty());
  EXPECT_FALSE(f.Parser->EofReached());

  TParserFixture g("Version 450\nUnique 1, 2\nIndex 3\nCoordSys Earth Projection 1, 104\n"
                   "Transform 1.5, 2, 0.5, -1\nData\n");
  EXPECT_EQ(g.Info.Unique, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(g.Info.Index, (std::vector<int32_t>{3}));
  EXPECT_EQ(g.Info.Coordsys, "Earth Projection 1, 104");
  EXPECT_EQ(g.Info.Transform.xMultiplier, 1.5);
  EXPECT_EQ(g.Info.Transform.yMultiplier, 2);
  EXPECT_EQ(g.Info.Transform.xDisplacement, 0.5);
  EXPECT_EQ(g.Info.Transform.yDisplacement, -1);
  EXPECT_EQ(g.Info.Delimiter, "\t");
}

TEST(MIFMIDParser, ColumnDescriptions) {
  TParserFixture f("Version 300\nColumns 3\nPrice Decimal(10,2)\nNAME Char(5)\nName Char (7)\nData\n");
  ASSERT_EQ(f.Info.ColumnInfoList.Count(), 3);
  EXPECT_EQ(f.Info.ColumnInfoList.Get(0)->Width, 10);
  EXPECT_EQ(f.Info.ColumnInfoList.Get(0)->Decimals, 2);
  EXPECT_EQ(f.Info.ColumnInfoList.Get(2)->Name, "Name_1");
  EXPECT_EQ(f.Info.ColumnInfoList.Get(2)->OriginName, "Name");
  EXPECT_EQ(f.Info.ColumnInfoList.Get(2)->Width, 7);

  struct Case {
    const char* Mif;
    const char* Error;
  } cases[] = {
      {"", "Не найден тег VERSION, либо неправильно выбрана кодировка файла."},
      {"Columns 1\n", "Не найден тег VERSION, либо неправильно выбрана кодировка файла."},
      {"Version 300\nColumns 0\n", "Не найдена секция DATA"},
      {"Version 300\nCharset \"\"\nData\n", "Неправильный тег CHARSET"},
      {"Version 300\nDelimiter ;\nData\n", "Неправильный тег DELIMITER"},
      {"Version 300\nTransform 1,2,3\nData\n", "Неправильный тег TRANSFORM"},
      {"Version 300\nColumns 1\nPrice Decimal(10,2) x\nData\n",
       "Ошибка при описании табличного поля \"Price\". Лишние данные"},
      {"Version 300\nColumns 1\nN Integer(4)\nData\n",
       "Ошибка при описании табличного поля \"N\". Лишние данные"},
      {"Version 300\nColumns 1\nN Text(4)\nData\n",
       "Ошибка при описании табличного поля \"N\". Неизвестный тип \"TEXT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mif);
    EXPECT_EQ(ErrorOf([&] { TParserFixture bad(c.Mif); }), c.Error);
  }
}

TEST(MIFMIDParser, ColumnCountIsLimitedAndKnownNamesAreNotAddedAgain) {
  TMIFInfo info;
  auto first = StreamOf("Version 300\nColumns 2\nA Integer\nB Integer\nData\n");
  TMIFMIDParser limited(first.get(), nullptr, &info, nullptr, 65001, 1);
  ASSERT_EQ(info.ColumnInfoList.Count(), 1);
  auto second = StreamOf("Version 300\nColumns 2\na Float\nC Logical\nData\n");
  TMIFMIDParser again(second.get(), nullptr, &info, nullptr, 65001, 10);
  ASSERT_EQ(info.ColumnInfoList.Count(), 2);
  EXPECT_EQ(info.ColumnInfoList.Get(0)->ColumnType, mctInteger);
  EXPECT_EQ(info.ColumnInfoList.Get(1)->Name, "C");
}

TEST(MIFMIDParser, ReadsObjectsWithTheirProperties) {
  TParserFixture f(
      kHeader + "Region 2\n4\n0 0\n10 0\n10 10\n0 0\n3\n1 1\n2 1\n2 2\n Pen (1,2,0)\n Brush (2,16777215,0)\n"
                "Pline\n3\n0 0\n1 1\n2,5 0\nSmooth\n"
                "Point 5 6\n"
                "Point 1 2\nSymbol (35,255,10)\n"
                "Text\n\"a \"\"b\"\"\"\n1 2 3 4\nFont (\"Arial\",0,9,0)\nAngle 30\nLabel Line Arrow 7 8\n"
                "Pline Multiple 2\n2\n0 0\n1 0\n1\n5 5\n"
                "Arc 0 0 2 2\n350 10\n"
                "RoundRect 0 0 10 4 6\n"
                "Collection 2\nMultipoint 1\n3 3\nSymbol (40,0,8)\nRegion 1\n3\n0 0\n1 0\n0 1\n");
  TMIFObject o;
  EXPECT_EQ(f.Parser->MIDLineNo(), 0);
  ASSERT_TRUE(f.Parser->LoadObject(o));
  EXPECT_EQ(o.ObjectType(), mitRegion);
  auto* region = dynamic_cast<TMifObjectRegionData*>(o.Data());
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->Count(), 2);
  EXPECT_EQ(region->GetSection(0)->Count(), 4);
  EXPECT_EQ(region->GetSection(1)->Count(), 3);
  ASSERT_NE(o.PropSet.Pen(), nullptr);
  EXPECT_EQ(o.PropSet.Pen()->Pattern, 2);
  ASSERT_NE(o.PropSet.Brush(), nullptr);
  EXPECT_EQ(o.PropSet.Brush()->ForeColor, 16777215);
  EXPECT_TRUE(o.PropSet.Brush()->BackColorAssigned);
  EXPECT_TRUE(region->BoundsAssigned);
  EXPECT_EQ(region->Bounds.X2, 10);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  auto* pline = dynamic_cast<TMifObjectPolylineData*>(o.Data());
  ASSERT_NE(pline, nullptr);
  ASSERT_EQ(pline->Count(), 1);
  ASSERT_EQ(pline->GetSection(0)->Count(), 3);
  EXPECT_EQ(pline->GetSection(0)->GetPoint(2).X, 2.5);
  EXPECT_TRUE(pline->Smooth);
  EXPECT_EQ(o.PropSet.Pen(), nullptr);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  EXPECT_EQ(o.ObjectType(), mitPoint);
  EXPECT_EQ(dynamic_cast<TMifObjectPointData*>(o.Data())->Point.Y, 6);
  ASSERT_NE(o.PropSet.Symbol(), nullptr);
  EXPECT_EQ(o.PropSet.Symbol()->Shape, 34);
  EXPECT_EQ(o.PropSet.Symbol()->Size, 12);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  ASSERT_NE(o.PropSet.Symbol(), nullptr);
  EXPECT_EQ(o.PropSet.Symbol()->Shape, 35);
  EXPECT_EQ(o.PropSet.Symbol()->Color, 255);
  EXPECT_EQ(o.PropSet.Symbol()->Size, 10);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  auto* text = dynamic_cast<TMifObjectTextData*>(o.Data());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text, "a \"b\"");
  EXPECT_EQ(text->Point2.X, 3);
  EXPECT_EQ(text->Point2.Y, 4);
  EXPECT_TRUE(text->AngleAssigned);
  EXPECT_EQ(text->Angle, 30);
  EXPECT_TRUE(text->LabelLineAssigned);
  EXPECT_EQ(text->LabelLinePoint.Y, 8);
  EXPECT_EQ(o.PropSet.TextLabelLine, mtllArrow);
  ASSERT_NE(o.PropSet.TextFont(), nullptr);
  EXPECT_EQ(o.PropSet.TextFont()->FontName, "Arial");
  EXPECT_EQ(o.PropSet.TextFont()->Size, 9);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  pline = dynamic_cast<TMifObjectPolylineData*>(o.Data());
  ASSERT_EQ(pline->Count(), 2);
  EXPECT_EQ(pline->GetSection(1)->GetPoint(0).X, 5);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  auto* arc = dynamic_cast<TMifObjectArcData*>(o.Data());
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->Angle1, 350);
  EXPECT_EQ(arc->Angle2, 10);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  EXPECT_EQ(dynamic_cast<TMifObjectRoundRectData*>(o.Data())->Degree, 6);

  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  auto* collection = dynamic_cast<TMifObjectCollectionData*>(o.Data());
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->MultipointData()->Count(), 1);
  EXPECT_EQ(collection->RegionData()->Count(), 1);
  EXPECT_EQ(collection->PolylineData()->Count(), 0);
  EXPECT_EQ(o.PropSet.Symbol()->Shape, 40);
  EXPECT_TRUE(collection->BoundsAssigned);
  EXPECT_EQ(collection->Bounds.X2, 3);

  EXPECT_FALSE(f.Parser->LoadMIFObject(o));
  EXPECT_TRUE(f.Parser->EofReached());
}

// The end of the MIF file is reached once its last line is read, also while that line, the keyword of the
// last object, waits to be read as its object.
TEST(MIFMIDParser, EofReachedIsTheEndOfTheMifFile) {
  TParserFixture f(kHeader + "Point 1 2\nPoint 3 4\n");
  TMIFObject o;
  EXPECT_FALSE(f.Parser->EofReached());
  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  EXPECT_TRUE(f.Parser->EofReached());
  ASSERT_TRUE(f.Parser->LoadMIFObject(o));
  EXPECT_EQ(dynamic_cast<TMifObjectPointData*>(o.Data())->Point.X, 3);
  EXPECT_TRUE(f.Parser->EofReached());
  EXPECT_FALSE(f.Parser->LoadMIFObject(o));
}

TEST(MIFMIDParser, ObjectErrors) {
  struct Case {
    const char* Body;
    const char* Error;
    int LineNo; // of the MIF text, 0 when not checked
  } cases[] = {
      {"Pline 2\n0 0\n1 1\nSymbol (1,2,3)\n", "Неизвестное свойство объекта \"Symbol (1,2,3)\"", 11},
      {"Point 1 2\nPen (1,2,3)\n", "Неизвестное свойство объекта \"Pen (1,2,3)\"", 9},
      {"Region 1\n", "Ошибка при считывании числа", 0},
      {"Point 1\n", "Ошибка при считывании вещественного числа", 0},
      {"Line 0 0 1 1\nPen (1,2)\n", "Неправильный тег PEN", 0},
      {"Point 0 0\nSymbol (1,2)\n", "Неправильный тег SYMBOL", 0},
      {"Rect 0 0 1 1\nBrush 1,2\n", "Строка не имеет соответсвующей кавычки", 0},
      {"Text \"a\"\n0 0 1 1\nSpacing 3\n", "Неправильное значение свойства SPACING: 3", 0},
      {"Text \"a\"\n0 0 1 1\nJustify Top\n", "Неправильное значение свойства JUSTIFY: Top", 0},
      {"Text \"a\"\n0 0 1 1\nLabel Line Dotted 1 1\n",
       "Неправильное значение свойства LABEL LINE: Dotted 1 1", 0},
      {"Text a\n0 0 1 1\n", "Строка не заключена в кавычки", 0},
      {"Collection 1\nArc 0 0 1 1 0 90\n", "Неизвестный тип объекта", 0},
      {"Garbage\n", "Ожидается объект", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    TParserFixture f(kHeader + c.Body);
    TMIFObject o;
    EXPECT_EQ(ErrorOf([&] { f.Parser->LoadMIFObject(o); }), c.Error);
    if (c.LineNo != 0) EXPECT_EQ(f.Parser->MIFLineNo(), c.LineNo);
  }
}

TEST(MIFMIDParser, ReadsMidRows) {
  const std::string mid = "1,\"a,b\",x\n"
                          "2,\"first\n"
                          "second\",y\n"
                          "3,\"q \"\"w\"\"\",\n"
                          "5,\"\"\",z\n"
                          "4,plain";
  TParserFixture f("Version 300\nDelimiter \",\"\nColumns 3\nID Integer\nName Char(20)\nLabel Char(9)\nData\n"
                   "Point 0 0\nPoint 1 1\nPoint 2 2\nPoint 3 3\nPoint 4 4\n",
                   &mid);
  TMIFObject o;
  const std::vector<std::vector<std::string>> expected = {
      {"_ID=1", "Name=a,b", "Label=x"},
      {"_ID=2", "Name=first\rsecond", "Label=y"},
      {"_ID=3", "Name=q \"w\"", "Label="},
      // A lone run of three quotes is read as one quote in quotes.
      {"_ID=5", "Name=\"", "Label=z"},
      // A short row at the end of the file keeps its values.
      {"_ID=4", "Name=plain", "Label="},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(f.Parser->LoadObject(o));
    EXPECT_EQ(o.Semantics, expected[i]);
    if (i == 2) EXPECT_EQ(f.Parser->MIDLineNo(), 5);
  }
  EXPECT_FALSE(f.Parser->LoadObject(o));
}

TEST(MIFMIDParser, OpensItsFilesAndSkipsAMissingMid) {
  const std::string folder = QEL_TEST_BINARY_DIR;
  const std::string mif = folder + "/parser_files.mif";
  {
    TFileStream out(mif, fmCreate);
    const std::string text = "Version 300\nColumns 1\nLabel Char(9)\nData\nPoint 1 2\n";
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  TMIFInfo info;
  TMIFMIDParser parser(mif, folder + "/parser_files_missing.mid", &info, nullptr, 0, 10);
  TMIFObject o;
  ASSERT_TRUE(parser.LoadObject(o));
  EXPECT_TRUE(o.Semantics.empty());
  EXPECT_EQ(parser.MIDLineNo(), 0);
  EXPECT_FALSE(parser.LoadObject(o));
  EXPECT_THROW(TMIFMIDParser(folder + "/parser_no_such.mif", "", &info, nullptr, 0, 10), Exception);
}

} // namespace

namespace {

const std::string kTwoColumns = "Version 300\nDelimiter \",\"\nColumns 2\nID Integer\nName Char(20)\nData\n";

TEST(MIFMIDParser, AMidRowIsReadOverLinesUpToABound) {
  struct Case {
    const char* Name;
    std::string Mid;
    std::string Result; // the second row's values, or the error
  } cases[] = {
      {"a row of 256 lines completes", "1,a\n" + Repeated("x\n", 255) + "y,z\n",
       "_ID=" + Repeated("x\r", 255) + "y|Name=z"},
      {"a row still short after 256 lines", "1,a\n" + Repeated("x\n", 300),
       "Строка 2 файла MID не закончена и через 256 строк: значений в ней меньше, чем колонок"},
      {"a row still short after 256 KiB", "1,a\n" + Repeated(std::string(4000, 'x') + "\n", 100),
       "Строка 2 файла MID не закончена и на 262144 байтах: значений в ней меньше, чем колонок"},
      {"a quoted value left open", "1,a\n\"" + Repeated("p,q\n", 300),
       "Строка 2 файла MID не закончена и через 256 строк: значений в ней меньше, чем колонок"},
      {"a short row at the end of the file", "1,a\n" + Repeated("x\n", 200),
       "_ID=" + Repeated("x\r", 199) + "x|Name="},
      // An odd number of quotes with a run of three: every comma, odd run, comma gets one quote more. A row
      // of many such runs is read at once, unless the repair would take it beyond the bound.
      {"a long row of quote runs", "1,a\n1,\"\"\"," + Repeated("\",", 100000) + "\n", "_ID=1|Name=\""},
      {"a long row of quote runs that the repair takes beyond the bound",
       "1,a\n1,\"\"\"," + Repeated("\",", 130000) + "\n",
       "Строка 2 файла MID не закончена и на 262144 байтах: значений в ней меньше, чем колонок"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParserFixture f(kTwoColumns + "Point 0 0\nPoint 1 1\n", &c.Mid);
    TMIFObject o;
    ASSERT_TRUE(f.Parser->LoadObject(o));
    EXPECT_EQ(o.Semantics, (std::vector<std::string>{"_ID=1", "Name=a"}));
    std::string result;
    try {
      ASSERT_TRUE(f.Parser->LoadObject(o));
      ASSERT_EQ(o.Semantics.size(), 2u);
      result = o.Semantics[0] + "|" + o.Semantics[1];
    } catch (const Exception& e) {
      result = e.Message();
    }
    EXPECT_EQ(result, c.Result);
  }
}

// The header of a MIF file with that delimiter and columns c0, c1, ..., and a point per object.
std::string MifWithColumns(const std::string& aDelimiter, int aColumns, int anObjects) {
  std::string mif =
      "Version 300\nDelimiter \"" + aDelimiter + "\"\nColumns " + std::to_string(aColumns) + "\n";
  for (int i = 0; i < aColumns; ++i)
    mif += "c" + std::to_string(i) + " Char(254)\n";
  mif += "Data\n";
  for (int i = 0; i < anObjects; ++i)
    mif += "Point 0 0\n";
  return mif;
}

// The values of an object's MID row, joined with '|'.
std::string ValuesOf(const TMIFObject& anObject) {
  std::string row;
  for (const std::string& value : anObject.Semantics)
    row += (row.empty() ? "" : "|") + value.substr(value.find('=') + 1);
  return row;
}

// A row is counted as its lines are joined; where a later line changes how an earlier part of the row
// reads, the row is counted again from there: a quoted value left open, a quote that a later one with an
// odd count of quotes replaces as the closing one, a run of quotes that the repair lengthens once a later
// line makes the count of quotes odd. The repair also finds a run whose second delimiter is the backslash
// two lines are joined with, and with a backslash delimiter the quote that ends a line closes its value
// once the next line is joined.
TEST(MIFMIDParser, ARowIsCountedAgainWhereALaterLineChangesIt) {
  struct TCase {
    const char* Name;
    std::string Delimiter;
    int Columns;
    std::string Mid;
    std::vector<std::string> Rows; // the values of each row, joined with '|'
  } cases[] = {
      {"a quoted value left open", ",", 2, "\"x\n,a\nb\",y\n2,z\n", {"x\r,a\rb|y", "2|z"}},
      {"an odd count of quotes later", ",", 3, "\"a\"\",b\nc\",d\ne\n1,2,3\n", {"a\",b\rc|d\re\r1|2"}},
      {"a repair a later line brings",
       ",",
       3,
       "\",\",b\n\"\"\"\nc,d\n1,2,3\n",
       {",\"|b\r\"\"\"\rc|d", "1|2|3"}},
      {"a repair over the join", "\\", 2, "\"\"\"\"a\\\"\nb\n1\\2\n", {"\"\"a\\\"|nb", "1|2"}},
      {"a closing quote the join puts before the delimiter",
       "\\",
       2,
       "\"a\"\n\"b\"\n1\\2\n",
       {"a|n\"b\"", "1|2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TParserFixture f(MifWithColumns(c.Delimiter, c.Columns, 2), &c.Mid);
    std::vector<std::string> rows;
    TMIFObject o;
    while (rows.size() < c.Rows.size() && f.Parser->LoadObject(o))
      rows.push_back(ValuesOf(o));
    EXPECT_EQ(rows, c.Rows);
  }
}

// The quote repair at the bound of a row: a row the repair takes to exactly 262,144 bytes is read, one
// byte more is refused. Two runs of one quote each, side by side, are both repaired.
TEST(MIFMIDParser, TheQuoteRepairReadsARowUpToTheBoundOfARow) {
  struct TCase {
    const char* Name;
    std::string Delimiter;
    int Columns;
    std::string Row;
    std::string Result; // the values joined with '|', or the error
  } cases[] = {
      // The run of three quotes between commas gets a fourth; the other quotes stand before no comma.
      {"comma, 262,144 bytes", ",", 2, "12345,\"\"\"" + Repeated(",\"x", 87378), "12345|\""},
      {"comma, one byte more", ",", 2, "123456,\"\"\"" + Repeated(",\"x", 87378),
       "Строка 1 файла MID не закончена и на 262144 байтах: значений в ней меньше, чем колонок"},
      // A run of three quotes, the delimiter around a quote, gets a fourth.
      {"quote, 262,144 bytes", "\"", 2, std::string(262139, 'x') + "\"\"\"b",
       std::string(262139, 'x') + "|\""},
      {"quote, one byte more", "\"", 2, std::string(262140, 'x') + "\"\"\"b",
       "Строка 1 файла MID не закончена и на 262144 байтах: значений в ней меньше, чем колонок"},
      {"two runs side by side", ",", 5, "a,\",,\",b\"\"\"c", "a||||b\"\"\"c"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string mid = c.Row + "\n";
    TParserFixture f(MifWithColumns(c.Delimiter, c.Columns, 1), &mid);
    TMIFObject o;
    std::string result;
    try {
      ASSERT_TRUE(f.Parser->LoadObject(o));
      result = ValuesOf(o);
    } catch (const Exception& e) {
      result = e.Message();
    }
    EXPECT_EQ(result, c.Result);
  }
}

// With the quote as delimiter, the repair multiplies a run of quotes anew with every line a short row is
// joined with: the row is refused as a row that does not end once it would outgrow the bound of a row.
TEST(MIFMIDParser, ARowWhoseQuoteRunsGrowWithEveryLineStaysWithinTheBound) {
  const std::string mid = "x" + std::string(2001, '"') + "\n\"\n\"\n";
  TParserFixture f("Version 300\nDelimiter \"\"\"\nColumns 4\na Char(9)\nb Char(9)\nc Char(9)\nd Char(9)\nData\n"
                   "Point 1 1\n",
                   &mid);
  TMIFObject o;
  EXPECT_EQ(ErrorOf([&] { f.Parser->LoadObject(o); }),
            "Строка 1 файла MID не закончена и на 262144 байтах: значений в ней меньше, чем колонок");
}

TEST(MIFMIDParser, ObjectsOverThePointLimitAreRefusedBeforeTheirPointsAreRead) {
  const std::string points = "Слишком много точек у объекта: допускается не больше 1000000";
  const std::string sections = "Слишком много частей у объекта: допускается не больше 1000000";
  struct Case {
    const char* Body;
    std::string Error;
  } cases[] = {
      {"Region 1\n25000000\n0 0\n0 1\n", points},
      {"Region 2\n3\n0 0\n0 1\n1 1\n999998\n0 0\n", points},
      {"Pline 1000001\n0 0\n", points},
      {"Pline\n1000001\n0 0\n", points},
      {"Pline Multiple 2\n1\n0 0\n1000000\n", points},
      {"Multipoint 1000001\n", points},
      {"Region 1000001\n1\n0 0\n", sections},
      {"Pline Multiple 1000001\n1\n0 0\n", sections},
      {"Collection 1\nRegion 1\n1000001\n", points},
      // At the limit the points are read, and here they are missing.
      {"Region 2\n3\n0 0\n0 1\n1 1\n999997\n", "Ошибка при считывании вещественного числа"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    TParserFixture f(kHeader + c.Body);
    TMIFObject o;
    EXPECT_EQ(ErrorOf([&] { f.Parser->LoadMIFObject(o); }), c.Error);
  }
}

TEST(MIFMIDParser, AnObjectIsReadLineByLineNotBodyFirst) {
  // The reader stops at the line it cannot read, not after the body that follows it.
  TParserFixture f(kHeader + "Region 1\n3\n0 0\nbad 1\n" + Repeated("0 0\n", 100000));
  TMIFObject o;
  EXPECT_EQ(ErrorOf([&] { f.Parser->LoadMIFObject(o); }), "'bad' is not a valid floating point value");
  EXPECT_EQ(f.Parser->MIFLineNo(), 12);
}

// Every decimal number of a MIF file is a coordinate or another geometric number: an infinity or NaN,
// which the number conversion takes, does not read, as any other text that is no number.
TEST(MIFMIDParser, NumbersThatAreNotFiniteDoNotRead) {
  struct Case {
    std::string Mif;
    const char* Text;
  } cases[] = {
      {kHeader + "Point inf 1300000\n", "inf"},
      {kHeader + "Line 0 0 1 NaN\n", "NaN"},
      {kHeader + "Region 1\n2\n0 0\n-INF 1\n", "-INF"},
      {kHeader + "Arc 0 0 1 1\nnan 90\n", "nan"},
      {kHeader + "Roundrect 0 0 1 1\ninf\n", "inf"},
      {kHeader + "Text \"t\"\n0 0 1 1\nAngle -nan\n", "-nan"},
      {kHeader + "Text \"t\"\n0 0 1 1\nLabel Line Simple 1 inf\n", "inf"},
      {kHeader + "Region 1\n1\n0 0\nCenter NaN 1\n", "NaN"},
      {kHeader + "Point 0 0\nSymbol (35,0,12,\"F\",0,INF)\n", "INF"},
      {"Version 300\nTransform 1,1,0,nan\nData\n", "nan"},
      {kHeader + "Point 1e309 0\n", "1e309"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mif);
    EXPECT_EQ(ErrorOf([&] {
                TParserFixture f(c.Mif);
                TMIFObject o;
                f.Parser->LoadMIFObject(o);
              }),
              "'" + std::string(c.Text) + "' is not a valid floating point value");
  }
}

// A line of either file is held to the bound a MID row is held to, and one beyond it fails naming its
// line as the row bound does.
TEST(MIFMIDParser, ALineLongerThanTheBoundFailsNamingItsLine) {
  const std::string tooLong(kMifMidMaxLineSize + 1, '1');
  struct Case {
    const char* Name;
    std::string Mif;
    std::string Mid;
    std::string Error;
  } cases[] = {
      {"header", "Version 300\nCoordsys " + tooLong + "\nData\n", "", "Строка 2 файла MIF длиннее 262144 байт"},
      {"object", kTwoColumns + "Point 0 0\nPoint 1 " + tooLong + "\n", "1,a\n2,b\n",
       "Строка 8 файла MIF длиннее 262144 байт"},
      {"MID row", kTwoColumns + "Point 0 0\nPoint 1 1\n", "1,a\n2," + tooLong + "\n",
       "Строка 2 файла MID длиннее 262144 байт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf([&] {
                TParserFixture f(c.Mif, &c.Mid);
                TMIFObject o;
                while (f.Parser->LoadObject(o)) {
                }
              }),
              c.Error);
  }
}

TEST(MIFMIDParser, MessagesQuoteTheWholeLine) {
  const std::string longText(200, 'A');
  struct Case {
    std::string Mif;
    std::string Error;
  } cases[] = {
      {kHeader + "Point 1 2\n" + longText, "Неизвестное свойство объекта \"" + longText + "\""},
      {kHeader + "Text \"t\"\n0 0 1 1\nSpacing " + longText,
       "Неправильное значение свойства SPACING: " + longText},
      {kHeader + "Text \"t\"\n0 0 1 1\nJustify " + longText,
       "Неправильное значение свойства JUSTIFY: " + longText},
      {kHeader + "Text \"t\"\n0 0 1 1\nLabel Line " + longText,
       "Неправильное значение свойства LABEL LINE: " + longText},
      {kHeader + "Point 1 " + longText, "'" + longText + "' is not a valid floating point value"},
      {kHeader + "Region " + longText, "'" + longText + "' is not a valid integer value"},
      {"Version 300\nColumns 1\n" + longText + " Integer(4)\nData\n",
       "Ошибка при описании табличного поля \"" + longText + "\". Лишние данные"},
      {"Version 300\nColumns 1\nN " + longText + "\nData\n",
       "Ошибка при описании табличного поля \"N\". Неизвестный тип \"" + longText + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error.substr(0, 40));
    EXPECT_EQ(ErrorOf([&] {
                TParserFixture f(c.Mif);
                TMIFObject o;
                f.Parser->LoadMIFObject(o);
              }),
              c.Error);
  }
}

TEST(MIFMIDParser, ManyColumnsOfOneNameAreNamedInTurn) {
  auto mif = StreamOf("Version 300\nColumns 5000\n" + Repeated("A Integer\na Integer\n", 2500) + "Data\n");
  TMIFInfo info;
  TMIFMIDParser parser(mif.get(), nullptr, &info, nullptr, 65001, 5000);
  ASSERT_EQ(info.ColumnInfoList.Count(), 5000);
  EXPECT_EQ(info.ColumnInfoList.Get(1)->Name, "a_1");
  EXPECT_EQ(info.ColumnInfoList.Get(4999)->Name, "a_4999");
}

} // namespace

namespace {

enum TMark { mkNone, mkUtf8, mkUtf16LE, mkUtf16BE };
const char* const kMarkNames[] = {"no mark", "UTF-8 mark", "UTF-16LE mark", "UTF-16BE mark"};

// A text as a file holds it: after a byte-order mark in the encoding the mark names, without one in code
// page 1251.
std::string Encoded(const std::string& aText, TMark aMark) {
  switch (aMark) {
  case mkUtf8:
    return "\xEF\xBB\xBF" + aText;
  case mkUtf16LE:
    return "\xFF\xFE" + FromUtf8(aText, CP_UTF16LE);
  case mkUtf16BE:
    return "\xFE\xFF" + FromUtf8(aText, CP_UTF16BE);
  case mkNone:
    break;
  }
  return Utf8ToAnsi(aText);
}

void WriteBytes(const std::string& aFileName, const std::string& aBytes) {
  TFileStream out(aFileName, fmCreate);
  out.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

// What a parser given code page 0 (the geometry source's) reads of a pair: the header's version and
// charset, the column names, each object's type, text and MID row; or the error that stopped it.
std::string ReadPair(const std::string& aMif, const std::string& aMid, bool aFromFiles) {
  std::string read;
  try {
    TMIFInfo info;
    std::unique_ptr<TMemoryStream> mif, mid;
    std::unique_ptr<TMIFMIDParser> parser;
    if (aFromFiles) {
      // One pair of files per test: the tests of this file run at once as separate processes.
      const std::string base = std::string(QEL_TEST_BINARY_DIR) + "/parser_marks." +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
      WriteBytes(base + ".mif", aMif);
      WriteBytes(base + ".mid", aMid);
      parser = std::make_unique<TMIFMIDParser>(base + ".mif", base + ".mid", &info, ConvertIds, 0, 10);
    } else {
      mif = StreamOf(aMif);
      mid = StreamOf(aMid);
      parser = std::make_unique<TMIFMIDParser>(mif.get(), mid.get(), &info, ConvertIds, 0, 10);
    }
    read = info.Version + " [" + info.Charset + "]";
    for (int32_t i = 0; i < info.ColumnInfoList.Count(); ++i)
      read += " " + info.ColumnInfoList.Get(i)->Name;
    TMIFObject o;
    while (parser->LoadObject(o)) {
      read += " | " + std::string(MIFObjectTypeKeyword(o.ObjectType()));
      if (const auto* text = dynamic_cast<TMifObjectTextData*>(o.Data())) read += " \"" + text->Text + "\"";
      for (const std::string& value : o.Semantics)
        read += " " + value;
    }
  } catch (const Exception& e) {
    read = "error: " + e.Message();
  }
  return read;
}

// A MIF or MID file that begins with a byte-order mark is read in the encoding the mark names (UTF-8,
// UTF-16 of either byte order), whatever code page the parser is given and whatever the header's Charset
// line says, which is kept as written; a file without a mark is read in the code page given. Each file of
// the pair goes by its own mark. The lines end with CR LF, as an editor that writes a mark ends them.
TEST(MIFMIDParser, AFileIsReadInTheEncodingItsByteOrderMarkNames) {
  const std::string charsets[] = {"", "WindowsCyrillic", "UTF-8"};
  const std::string mid = "\"50:01:0000001:1\",\"Ольховка\"\r\n\"50:01:0000001:2\",\"Сосновый Бор\"\r\n";
  for (const std::string& charset : charsets)
    for (const TMark mifMark : {mkNone, mkUtf8, mkUtf16LE, mkUtf16BE})
      for (const TMark midMark : {mkNone, mkUtf8, mkUtf16LE, mkUtf16BE})
        for (const bool fromFiles : {true, false}) {
          SCOPED_TRACE(std::string("MIF: ") + kMarkNames[mifMark] + ", MID: " + kMarkNames[midMark] +
                       ", Charset \"" + charset + "\"" + (fromFiles ? ", files" : ", streams"));
          const std::string mif =
              "Version 300\r\n" + (charset.empty() ? "" : "Charset \"" + charset + "\"\r\n") +
              "Delimiter \",\"\r\nColumns 2\r\n  Label Char(40)\r\n  Название Char(40)\r\n"
              "Data\r\n\r\nText\r\n    \"Заречье\"\r\n    1 2 3 4\r\n"
              "Region 1\r\n  4\r\n0 0\r\n0 5\r\n5 5\r\n0 0\r\n    Pen (1,2,0)\r\n";
          EXPECT_EQ(
              ReadPair(Encoded(mif, mifMark), Encoded(mid, midMark), fromFiles),
              "300 [" + charset +
                  "] Label Название | TEXT \"Заречье\" Label=50:01:0000001:1 Название=Ольховка | REGION "
                  "Label=50:01:0000001:2 Название=Сосновый Бор");
        }
}

// A UTF-32 mark, which the line reader does not pass over, is refused naming the file, not read as the
// UTF-16 mark it begins with; a UTF-16 text whose first character would be U+0000 is no MIF or MID text.
TEST(MIFMIDParser, AUtf32ByteOrderMarkIsRefusedNamingTheFile) {
  const std::string mif = "Version 300\nColumns 1\nLabel Char(9)\nData\nPoint 1 2\n";
  const std::string mid = "\"A\"\n";
  const std::string utf32LE = std::string("\xFF\xFE\0\0", 4) + FromUtf8(mif, CP_UTF32LE);
  const std::string utf32BE = std::string("\0\0\xFE\xFF", 4) + FromUtf8(mif, CP_UTF32BE);
  const std::string midUtf32LE = std::string("\xFF\xFE\0\0", 4) + FromUtf8(mid, CP_UTF32LE);
  const std::string kRefused =
      "error: Файл %s записан в кодировке UTF-32, которая не поддерживается: сохраните "
      "его в UTF-8 или в кодировке Windows-1251";
  struct TCase {
    const char* Name;
    std::string Mif;
    std::string Mid;
    const char* File;
  } cases[] = {
      {"MIF, little endian", utf32LE, mid, "MIF"},
      {"MIF, big endian", utf32BE, mid, "MIF"},
      {"MID", mif, midUtf32LE, "MID"},
  };
  for (const TCase& c : cases)
    for (const bool fromFiles : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (fromFiles ? ", files" : ", streams"));
      EXPECT_EQ(ReadPair(c.Mif, c.Mid, fromFiles), Format(kRefused, {c.File}));
    }
}

} // namespace
