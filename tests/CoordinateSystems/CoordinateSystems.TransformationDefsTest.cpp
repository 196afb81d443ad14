/*
 * Tests transformation definitions: reading them from CSV rows and JSON, writing them back, and
 * comparing them. It also turns them into transformers for a pair of coordinate references,
 * matched by caption in either direction. The affine definition is the worked case, with its
 * matrix read from a JSON parameter object and a singular matrix kept as invalid but never used.
 * Definition lists are checked for which entry serves a pair first, for loading a data file with
 * bad lines reported as one warning, and for a save-and-load round trip through a temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "platform/rtl/Classes.h"

namespace {

// A bidirectional affine shift: DX 100 and DY -50 with a unit linear part; quotes inside the JSON
// column are doubled per CSV rules.
const char* const kShiftRow =
    R"("Местная А","Местная Б","AffineTransform","{""DirectMatrix"":{""A11"":1,""A12"":0,""A21"":0,""A22"":1,""DX"":100,""DY"":-50}}")";

std::string DataFile(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/CoordinateSystems/" + aName;
}

// Definitions and lookups here compare only captions, so a reference built from a caption alone is
// enough.
TCoordinateReferenceDef Named(const char* aCaption) {
  return CoordinateReferenceDefFromCaption(aCaption);
}

TRef<TCoordinateTransformationDef> FromRow(std::string_view aRow) {
  TRef<TCoordinateTransformationDef> def;
  // TryCreateFromCSV reports failure through the returned result, whose message is printed when a
  // row that should parse does not.
  const TFunctionResult result = TCoordinateTransformationDef::TryCreateFromCSV(aRow, def);
  EXPECT_TRUE(result.Success()) << result.FMessage;
  return def;
}

TRef<TAffineTransformationDef> AffineDef(const char* aSource, const char* aTarget, const TTransformMatrix& aMatrix) {
  TRef<TAffineTransformationDef> def = MakeRef<TAffineTransformationDef>(Named(aSource), Named(aTarget));
  def->SetDirectMatrix(aMatrix);
  return def;
}

TEST(TransformationDef, ServesBothDirectionsByCaption) {
  TRef<TCoordinateTransformationDef> def = FromRow(kShiftRow);
  ASSERT_TRUE(def);
  EXPECT_EQ(def->TypeName(), "AffineTransform");
  EXPECT_EQ(def->DirectionType(), tdBidirectional);
  EXPECT_EQ(def->ToString(), "\"Местная А\" -> \"Местная Б\"");

  // Captions compare ignoring case, Cyrillic included.
  TRef<TCoordinateTransformation> direct;
  // Captions given in a different case still match; the transformer takes the references passed
  // in, so its source caption is the lower-case one.
  ASSERT_TRUE(def->TryCreateTransformation(Named("местная а"), Named("МЕСТНАЯ Б"), direct).Success());
  EXPECT_TRUE(direct->TransformPoint({0, 0, 0}).IsEqual({100, -50, 0}));
  EXPECT_EQ(direct->Source()->Caption(), "местная а");
  TRef<TCoordinateTransformation> inverse;
  ASSERT_TRUE(def->TryCreateTransformation(Named("Местная Б"), Named("Местная А"), inverse).Success());
  // The reverse pair gets the inverse of the matrix: (100, -50) shifted by -100 and +50 returns to
  // the origin.
  EXPECT_TRUE(inverse->TransformPoint({100, -50, 0}).IsEqual({0, 0, 0}));
  // The local TRef holds the only reference; the definition keeps no copy of the transformer.
  EXPECT_EQ(direct->RefCount(), 1);

  TRef<TCoordinateTransformation> none;
  // C matches neither caption, so no transformer is made and the message names both captions.
  const TFunctionResult result = def->TryCreateTransformation(Named("Местная А"), Named("C"), none);
  EXPECT_TRUE(result.Fail());
  EXPECT_EQ(result.FMessage, "Ошибка создания преобразования СК из \"Местная А\" в \"C\"");
  EXPECT_FALSE(none);

  def->SetDirectionType(tdDirect);
  // With tdDirect, only source to target is served, even when the caller accepts either direction.
  EXPECT_TRUE(def->IsCanTransform(Named("Местная А"), Named("Местная Б"), tdBidirectional));
  EXPECT_FALSE(def->IsCanTransform(Named("Местная Б"), Named("Местная А"), tdBidirectional));
  def->SetDirectionType(tdInverse);
  // tdInverse serves only the reverse pair, target to source.
  EXPECT_TRUE(def->IsCanTransform(Named("Местная Б"), Named("Местная А"), tdInverse));
  EXPECT_FALSE(def->IsCanTransform(Named("Местная А"), Named("Местная Б"), tdBidirectional));
}

TEST(TransformationDef, BlankSourceCaptionNeverMatches) {
  // A blank source caption makes the definition unusable, even for a query with the same blank
  // caption.
  TRef<TAffineTransformationDef> def = AffineDef(" ", "B", {1, 0, 0, 1, 0, 0});
  EXPECT_FALSE(def->IsCanTransform(Named(" "), Named("B"), tdBidirectional));
  EXPECT_FALSE(def->IsCanTransform(Named("B"), Named(""), tdBidirectional));
}

TEST(TransformationDef, RowsAndTheirFailures) {
  struct TCase {
    std::string Row;
    std::string Message;
  };
  const TCase cases[] = {
      {R"("A","B","AffineTransform")",
       R"(Неверный формат описания трансформации системы координат ("A","B","AffineTransform"))"},
      {R"("A","B","Helmert","{}")", "Не известный тип трансформации: Helmert"},
      {R"("A","B","AffineTransform","[1,2]")",
       R"(Неверный формат описания трансформации системы координат ("A","B","AffineTransform","[1,2]"))"},
      {R"("A","B","AffineTransform","{""DirectMatrix"":5}")",
       "Параметр \"DirectMatrix\" трансформации должен быть объектом JSON"},
      {R"("A","B","AffineTransform","{""DirectMatrix"":{""A11"":""1""}}")",
       "Параметр \"A11\" матрицы трансформации не является числом"},
  };
  for (const TCase& c : cases) {
    // Starts from a valid definition so each failing row can show that the output reference is
    // reset to null.
    TRef<TCoordinateTransformationDef> def = FromRow(R"("x","y","AffineTransform","{}")");
    const TFunctionResult result = TCoordinateTransformationDef::TryCreateFromCSV(c.Row, def);
    EXPECT_TRUE(result.Fail()) << c.Row;
    EXPECT_EQ(result.FMessage, c.Message);
    EXPECT_FALSE(def);
    // The throwing form raises Exception for each of the same rows.
    EXPECT_THROW(TCoordinateTransformationDef::CreateFromCSV(c.Row), Exception);
  }
  // Text that is not JSON is a bad row too, with the parser's message.
  TRef<TCoordinateTransformationDef> def;
  EXPECT_TRUE(TCoordinateTransformationDef::TryCreateFromCSV(R"("A","B","AffineTransform","{")", def).Fail());

  // A blank row gives nothing and no error; a row without a matrix is the identity.
  EXPECT_TRUE(TCoordinateTransformationDef::TryCreateFromCSV("  ", def).Success());
  EXPECT_FALSE(def);
  // A fifth column is ignored, and an empty parameter object leaves the identity matrix.
  def = FromRow(R"("A","B","AffineTransform","{}","ignored")");
  ASSERT_TRUE(def);
  EXPECT_TRUE(def->IsValid());
  EXPECT_TRUE(MatrixSameValue(static_cast<TAffineTransformationDef*>(def.Get())->DirectMatrix(),
                              TTransformMatrix{1, 0, 0, 1, 0, 0}, 0));
  // Missing elements are 0, integers and doubles are taken alike.
  def = FromRow(R"("A","B","AffineTransform","{""DirectMatrix"":{""A11"":2.5,""A22"":3}}")");
  // A12, A21, DX and DY are absent and read as 0; the integer 3 reads as 3.0.
  EXPECT_TRUE(MatrixSameValue(static_cast<TAffineTransformationDef*>(def.Get())->DirectMatrix(),
                              TTransformMatrix{2.5, 0, 0, 3, 0, 0}, 0));
}

TEST(TransformationDef, CsvAndJsonFormsRoundTrip) {
  // Quotes and a comma in the captions test CSV quoting in both directions.
  TRef<TAffineTransformationDef> def = AffineDef("Зона \"1\"", "B, C", {0.5, -0.25, 0.125, 2, 1234567.5, -7654321.25});
  const std::string row = def->ToCSV();
  // Inner quotes are doubled and each field is quoted, so the comma in "B, C" does not split the
  // row.
  EXPECT_EQ(row, R"("Зона ""1""","B, C","AffineTransform","{""DirectMatrix"":{""A11"":0.5,""A12"":-0.25,""A21"":0.125,""A22"":2,""DX"":1234567.5,""DY"":-7654321.25}}")");
  TRef<TCoordinateTransformationDef> back = FromRow(row);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Source(), "Зона \"1\"");
  EXPECT_EQ(back->Target(), "B, C");
  EXPECT_TRUE(back->IsSame(def.Get()));

  // The JSON form names Source, Target and Type and nests the matrix under Parameters, with quotes
  // escaped by backslash.
  const TRef<IJSONObject> json = def->WriteToJson(TJSON::JSONObject());
  EXPECT_EQ(json->ToString(), R"({"Source":"Зона \"1\"","Target":"B, C","Type":"AffineTransform","Parameters":)"
                              R"({"DirectMatrix":{"A11":0.5,"A12":-0.25,"A21":0.125,"A22":2,"DX":1234567.5,"DY":-7654321.25}}})");
  TRef<TCoordinateTransformationDef> fromJson =
      TCoordinateTransformationDef::ReadFromJson(TJSON::FromJSONString(json->ToString())->GetAsObject());
  ASSERT_TRUE(fromJson);
  EXPECT_TRUE(fromJson->IsSame(def.Get()));
  // A null object gives a null definition, while an object missing Target raises instead.
  EXPECT_FALSE(TCoordinateTransformationDef::ReadFromJson(nullptr));
  EXPECT_THROW(TCoordinateTransformationDef::ReadFromJson(
                   TJSON::FromJSONString(R"({"Type":"AffineTransform","Source":"A"})")->GetAsObject()),
               EQelSysJSONPropertyNotFoundException);

  // Sameness: captions ignoring case and the matrix within 1e-8.
  EXPECT_TRUE(AffineDef("зона \"1\"", "b, c", {0.5, -0.25, 0.125, 2, 1234567.5 + 1e-9, -7654321.25})
                  ->IsSame(def.Get()));
  // A DX that differs by 0.1 is outside the 1e-8 tolerance, while the 1e-9 difference above is
  // within it.
  EXPECT_FALSE(AffineDef("Зона \"1\"", "B, C", {0.5, -0.25, 0.125, 2, 1234567.6, -7654321.25})->IsSame(def.Get()));
  EXPECT_FALSE(def->IsSame(nullptr));
}

TEST(TransformationDef, SingularMatrixIsKeptButNeverUsed) {
  TRef<TAffineTransformationDef> zero = AffineDef("I", "J", {0, 0, 0, 0, 5, 5});
  // A determinant of 0·0 − 0·0 = 0 marks the definition invalid.
  EXPECT_FALSE(zero->IsValid());
  TRef<TCoordinateTransformation> transformer;
  TFunctionResult result = zero->TryCreateTransformation(Named("I"), Named("J"), transformer);
  EXPECT_EQ(result.FMessage, "Ошибка создания преобразования СК из \"I\" в \"J\". Неверно заданные параметры "
                             "преобразования \"\"I\" -> \"J\"\"");
  EXPECT_FALSE(transformer);
  // The direct and inverse creators assert validity rather than returning a failure.
  EXPECT_THROW(zero->CreateDirectTransformation(Named("I"), Named("J")), EAssertionFailed);
  EXPECT_THROW(zero->CreateInverseTransformation(Named("J"), Named("I")), EAssertionFailed);

  TCoordinateTransformationDefList list;
  list.Add(zero.Get());
  result = list.TryCreateTransformation(Named("I"), Named("J"), transformer);
  // The list skips the invalid entry, so the pair reads as not found rather than as a
  // bad-parameter error.
  EXPECT_EQ(result.FMessage, "Не найдено преобразования СК из \"I\" в \"J\"");
}

// A method that makes no transformer of its own: the base's creation raises.
class TNoTransformerDef : public TCoordinateTransformationDef {
public:
  // Captions A and B, bidirectional; creation is left to the base, which raises.
  TNoTransformerDef() : TCoordinateTransformationDef("A", "B", tdBidirectional) {}
  void ReadParameters(const TRef<IJSONObject>&) override {}
  TRef<IJSONObject> WriteParameters(const TRef<IJSONObject>& aValue) const override { return aValue; }
  std::string TypeName() const override { return "None"; }
};

// What the creation of a transformer raises passes on, from the definition and from the list.
TEST(TransformationDef, AFailingCreationRaises) {
  TRef<TNoTransformerDef> def = MakeRef<TNoTransformerDef>();
  TCoordinateTransformationDefList list;
  list.Add(def.Get());
  for (const auto& [source, target] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
    TRef<TCoordinateTransformation> transformer;
    const std::string message =
        Format("Ошибка создания преобразования СК из \"%s\" в \"%s\"", {source, target});
    try {
      // The Try form raises here instead of returning a failed result, and the message names the
      // pair in the order asked.
      def->TryCreateTransformation(Named(source), Named(target), transformer);
      ADD_FAILURE() << source << " -> " << target;
    } catch (const ECoordinateSystemTransformerError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    // The list passes the exception on as well, and the output reference stays null.
    EXPECT_THROW(list.TryCreateTransformation(Named(source), Named(target), transformer),
                 ECoordinateSystemTransformerError);
    EXPECT_FALSE(transformer);
  }
}

TEST(TransformationDefList, FirstUsableDefinitionWins) {
  TCoordinateTransformationDefList list;
  // Singular, so it is skipped even though it matches A to B.
  list.Add(AffineDef("A", "B", {0, 0, 0, 0, 0, 0}).Get());
  TCoordinateTransformationDef* inverse = list.Add(AffineDef("B", "A", {2, 0, 0, 2, 0, 0}).Get());
  list.Add(AffineDef("A", "B", {1, 0, 0, 1, 1, 1}).Get());
  // The bidirectional query takes the B-to-A entry in reverse before the later direct match; a
  // direct-only query skips it and finds the third entry.
  EXPECT_EQ(list.Find(Named("A"), Named("B"), tdBidirectional), inverse);
  EXPECT_EQ(list.Find(Named("A"), Named("B"), tdDirect), list.GetItem(2));

  TRef<TCoordinateTransformation> transformer;
  ASSERT_TRUE(list.TryCreateTransformation(Named("a"), Named("b"), transformer).Success());
  // Lower-case captions still match; the scale-by-2 entry runs in reverse, halving (2, 4) to (1,
  // 2).
  EXPECT_TRUE(transformer->TransformPoint({2, 4, 0}).IsEqual({1, 2, 0}));
}

TEST(TransformationDefList, LoadsTheFixtureAndReportsBadLines) {
  TCoordinateTransformationDefList list;
  list.Add(AffineDef("old", "old", {1, 0, 0, 1, 0, 0}).Get());
  TFileStream file(DataFile("transformations-cp1251.korvancs"), fmOpenRead);
  const TFunctionResult result = list.TryLoadFromStream(file);
  // Bad lines are skipped, and their messages are joined with CRLF into a warning rather than a
  // failure.
  EXPECT_EQ(result.FStatus, rsWarning);
  EXPECT_EQ(result.FMessage,
            "Не известный тип трансформации: Helmert\r\n"
            "Неверный формат описания трансформации системы координат (\"Local G\",\"Local H\",\"AffineTransform\")");
  // The entry added before loading is gone, so loading from a stream replaces the list; four good
  // rows remain.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(0)->Source(), "Местная А");
  EXPECT_EQ(list.GetItem(1)->Source(), "Local C");
  EXPECT_EQ(list.GetItem(2)->Source(), "Local I");
  // A singular row loads but is marked invalid.
  EXPECT_FALSE(list.GetItem(2)->IsValid());
  EXPECT_EQ(list.GetItem(3)->Source(), "Local K");
  EXPECT_TRUE(list.GetItem(3)->IsValid());

  TRef<TCoordinateTransformation> transformer;
  ASSERT_TRUE(list.TryCreateTransformation(Named("LOCAL D"), Named("local c"), transformer).Success());
  // Captions match ignoring case; this pair halves x and y and keeps z.
  EXPECT_TRUE(transformer->TransformPoint({4, 6, 1}).IsEqual({2, 3, 1}));
  EXPECT_TRUE(list.TryCreateTransformation(Named("Local I"), Named("Local J"), transformer).Fail());

  // Loading a file replaces the list; warnings never raise, an unsupported encoding does when asked.
  list.LoadFromCSFile(DataFile("transformations-cp1251.korvancs"), true);
  EXPECT_EQ(list.Count(), 4);
  // When asked to raise, an unsupported encoding throws and still leaves the list empty.
  EXPECT_THROW(list.LoadFromCSFile(DataFile("references-utf16.korvancs"), true), ECoordinateSystemError);
  EXPECT_EQ(list.Count(), 0);
  list.Add(AffineDef("A", "B", {1, 0, 0, 1, 0, 0}).Get());
  // A missing file raises nothing but still clears the list.
  list.LoadFromCSFile(DataFile("missing.korvancs"), true);
  EXPECT_EQ(list.Count(), 0);
}

// Captions holding line breaks read back too.
TEST(TransformationDefList, SavedListReadsBack) {
  TCoordinateTransformationDefList list;
  list.Add(AffineDef("Зона λ", "B", {1, 2, 3, 4, 5, 6}).Get());
  list.Add(AffineDef("Местная\r\nА", "Б\nвторая", {1, 0, 0, 1, 7, 8}).Get());
  list.Add(AffineDef("C", "D", {0, 0, 0, 0, 0, 0}).Get());
  // The process id keeps the file name apart from other test runs sharing the folder.
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/" + std::to_string(::getpid()) + "-tr.korvancs";
  list.SaveToCSFile(fileName, true);
  TCoordinateTransformationDefList back;
  back.LoadFromCSFile(fileName, true);
  std::remove(fileName.c_str());
  ASSERT_EQ(back.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // Each entry must match in matrix and captions, line breaks and non-Latin letters included.
    EXPECT_TRUE(back.GetItem(i)->IsSame(list.GetItem(i))) << i;
    EXPECT_EQ(back.GetItem(i)->Source(), list.GetItem(i)->Source());
    EXPECT_EQ(back.GetItem(i)->Target(), list.GetItem(i)->Target());
  }
  // A singular matrix is saved and read back, and it is still invalid.
  EXPECT_FALSE(back.GetItem(2)->IsValid());
}

} // namespace
