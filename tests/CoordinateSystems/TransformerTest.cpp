/*
 * Tests TTransformData, the ordered list of transform items, and each of its forms: the composed
 * coordinate space, item codes and captions, the stream text "<Code(values)...>", one string per
 * item, XML elements, and the clipboard record. Loading is checked for the list each kind of
 * failure leaves behind. Change notifications are counted through the list's handler.
 * TMemoryClipboard implements IClipboard over a map from format to bytes, so the copy and paste
 * functions can be driven directly; the helpers add items and turn a list into stream text and
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

#include "Libraries/CoordinateSystems/Clipboards.h"
#include "Libraries/CoordinateSystems/Projections.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ScopedLocale.h"

namespace {

constexpr double Pi = std::numbers::pi;

// The clipboard in memory; the system may hand back more bytes than were put.
class TMemoryClipboard : public TRefObject, public IClipboard {
public:
  // Formats are looked up by exact name.
  bool HasFormat(std::string_view aFormat) override { return FData.count(std::string(aFormat)) > 0; }
  std::vector<uint8_t> GetData(std::string_view aFormat) override {
    auto it = FData.find(std::string(aFormat));
    // A format that is absent reads as an empty byte vector.
    return it == FData.end() ? std::vector<uint8_t>() : it->second;
  }
  void SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) override {
    // With aClear every other format is dropped first, so a copy with clearing leaves only its own
    // entry.
    if (aClear) FData.clear();
    FData[std::string(aFormat)].assign(aData.begin(), aData.end());
  }
  // Both bases share TRefObject's count, so TRef and the interface see the same lifetime.
  int32_t AddRef() override { return TRefObject::AddRef(); }
  int32_t Release() override { return TRefObject::Release(); }

  std::map<std::string, std::vector<uint8_t>> FData;
};

template <class T> T* AddItem(TTransformData& aData, double aX, double aY) {
  // The list takes ownership of the new item; the returned pointer is used to set values
  // afterwards.
  T* item = aData.Add(std::make_unique<T>());
  item->Assign(TDPoint{aX, aY});
  return item;
}

TTransformRotationItem* AddRotation(TTransformData& aData, double anAngle) {
  TTransformRotationItem* item = aData.Add(std::make_unique<TTransformRotationItem>());
  item->Assign(anAngle);
  return item;
}

// One item of each kind with values that survive every text form exactly.
void FillAllKinds(TTransformData& aData) {
  AddItem<TTransformTranslationItem>(aData, 10, -20.5);
  AddItem<TTransformScalingItem>(aData, 2, 0.25);
  AddRotation(aData, 1.5);
  // The tiny Y is written in exponent form, "-3E-7".
  AddItem<TTransformShearItem>(aData, 0.125, -3e-7);
}

std::string StreamText(const TTransformData& aData) {
  TMemoryStream stream;
  aData.SaveToStream(stream);
  // Reads the saved bytes back as characters to compare the text.
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

void LoadStreamText(TTransformData& aData, std::string_view aText) {
  TMemoryStream stream(std::vector<uint8_t>(aText.begin(), aText.end()));
  aData.LoadFromStream(stream);
}

void ExpectPoint(const TDPoint& P, double X, double Y, double aTolerance = 1e-12) {
  EXPECT_NEAR(P.X, X, aTolerance);
  EXPECT_NEAR(P.Y, Y, aTolerance);
}

TEST(TransformData, ItemsActInListOrder) {
  TTransformData data;
  AddItem<TTransformTranslationItem>(data, 10, 20);
  AddRotation(data, Pi / 2);
  const TCoordSpace s = data.GetCoordSpace();
  // (1, 0) translates to (11, 20), and a quarter turn then gives (-20, 11).
  ExpectPoint(CoordSpaceTransformPoint(s, {1, 0}), -20, 11);
  ExpectPoint(MatrixTransformPoint(s.InverseMatrix, {-20, 11}), 1, 0);
  // ToMatrix returns exactly the matrix of the coordinate space.
  const TTransformMatrix m = data.ToMatrix();
  EXPECT_TRUE(MatrixSameValue(m, s.Matrix, 0));

  TTransformData empty;
  TTransformMatrix identity;
  MatrixIdentity(identity);
  EXPECT_TRUE(MatrixSameValue(empty.ToMatrix(), identity, 0));

  // (1, 0) reaches (-20, 11) as before, then Y becomes 0.5 * -20 + 11 = 1.
  AddItem<TTransformShearItem>(data, 0.5, 0);
  // Then Y' = 0.5 x + y.
  ExpectPoint(CoordSpaceTransformPoint(data.GetCoordSpace(), {1, 0}), -20, 1);
}

TEST(TransformData, ItemKindsCodesAndCaptions) {
  struct TCase {
    const char* Code;
    const char* Caption;
    const char* Text;
  };
  for (const TCase& c : {TCase{"T", "Смещение: по X = 0.00; по Y = 0.00", "0 0"},
                         {"S", "Увел./Сжатие: по X = 1.00; по Y = 1.00", "1 1"},
                         {"R", "Поворот: Угол = 0°", "0"},
                         {"Shear", "Сдвиг: по X = 0.00; по Y = 0.00", "0 0"}}) {
    std::unique_ptr<TTransformItem> item = CreateTransformItemByType(c.Code);
    EXPECT_EQ(TransformItemTypeToString(item.get()), c.Code);
    // A new item holds its neutral values: 0 0 for a shift or a shear, 1 1 for a scaling, 0 for a
    // rotation.
    EXPECT_EQ(item->GetAsString(), c.Text) << c.Code;
    EXPECT_EQ(item->GetCaption(), c.Caption) << c.Code;
    std::unique_ptr<TTransformItem> copy = item->CreateCopy();
    EXPECT_EQ(TransformItemTypeToString(copy.get()), c.Code);
  }
  // Codes must match exactly, case included; an empty or unknown code raises EInternal.
  for (const char* code : {"X", "t", "shear", ""}) {
    try {
      CreateTransformItemByType(code);
      ADD_FAILURE() << code;
    } catch (const EInternal& e) {
      EXPECT_EQ(e.Message(), "Внутренняя ошибка: Ошибка конвертации (CreateTransformItemByType)");
    }
  }
  // A kind the forms do not know.
  class TForeignItem : public TTransformItem {
  public:
    std::unique_ptr<TTransformItem> CreateCopy() const override { return std::make_unique<TForeignItem>(); }
    void AddTo(TCoordSpace&) const override {}
    std::string GetCaption() const override { return {}; }
    std::string GetAsString() const override { return {}; }
    void SetAsString(std::string_view) override {}
  };
  // Turning an item into its code raises for any class the code table does not hold.
  TForeignItem foreign;
  try {
    TransformItemTypeToString(&foreign);
    ADD_FAILURE();
  } catch (const EInternal& e) {
    EXPECT_EQ(e.Message(), "Внутренняя ошибка: Ошибка конвертации (TransformItemTypeToString)");
  }

  TTransformTranslationItem t;
  // Reading takes a comma as the decimal separator as well.
  t.SetAsString("1,5 2,5");
  EXPECT_EQ(t.X(), 1.5);
  EXPECT_EQ(t.Y(), 2.5);
  EXPECT_EQ(t.GetCaption(), "Смещение: по X = 1.50; по Y = 2.50");
  // A point item needs two numbers: one number, or a word, raises EConvertError.
  EXPECT_THROW(t.SetAsString("1.5"), EConvertError);
  EXPECT_THROW(t.SetAsString("a 1"), EConvertError);
  TTransformRotationItem r;
  r.SetAsString("-0,5");
  EXPECT_EQ(r.Angle(), -0.5);
  r.SetAngle(Pi / 2);
  // The rotation caption shows the angle as AngleToStr writes it in degrees.
  EXPECT_EQ(r.GetCaption(), "Поворот: Угол = " + AngleToStr(Pi / 2, afDegree360, false));
}

TEST(TransformData, StreamForm) {
  TTransformData data;
  AddItem<TTransformTranslationItem>(data, 10, 20);
  AddRotation(data, 1.5);
  // Items are written in list order with no separators; each code is followed by its values in
  // brackets.
  EXPECT_EQ(StreamText(data), "<T(10 20)R(1.5)>");

  TTransformData empty;
  EXPECT_EQ(StreamText(empty), "<>");
  // Loading replaces what the list held, so "<>" empties it.
  LoadStreamText(data, "<>");
  EXPECT_EQ(data.Count(), 0);

  TTransformData all;
  FillAllKinds(all);
  const std::string text = StreamText(all);
  EXPECT_EQ(text, "<T(10 -20.5)S(2 0.25)R(1.5)Shear(0.125 -3E-7)>");
  TTransformData back;
  LoadStreamText(back, text);
  EXPECT_EQ(StreamText(back), text);
  // Comma separators read back too.
  LoadStreamText(back, "<T(1,5 2,5)>");
  EXPECT_EQ(static_cast<TTransformTranslationItem*>(back.Items(0))->Y(), 2.5);
}

// Captions and value texts are written for the user, with the decimal separator of the user's locale; a
// list written in a comma locale reads back in any other.
TEST(TransformData, NumbersFollowTheUsersLocale) {
  TTransformData data;
  AddItem<TTransformTranslationItem>(data, 1.5, -2.5);
  AddItem<TTransformScalingItem>(data, 0.25, 2);
  AddItem<TTransformShearItem>(data, 0.1, 0);
  AddRotation(data, 1.5);
  const std::vector<std::string> captions = {"Смещение: по X = 1,50; по Y = -2,50",
                                             "Увел./Сжатие: по X = 0,25; по Y = 2,00",
                                             "Сдвиг: по X = 0,10; по Y = 0,00"};
  std::string written;
  {
    // The locale lasts to the end of this block; the C locale below then applies to the rest of
    // the test.
    TScopedLocale russian("ru_RU.UTF-8");
    for (size_t i = 0; i < captions.size(); ++i)
      EXPECT_EQ(data.Items(static_cast<int32_t>(i))->GetCaption(), captions[i]);
    written = StreamText(data);
    // In this locale the stream text uses commas too.
    EXPECT_EQ(written, "<T(1,5 -2,5)S(0,25 2)Shear(0,1 0)R(1,5)>");
  }
  TScopedLocale c("C");
  EXPECT_EQ(data.Items(0)->GetCaption(), "Смещение: по X = 1.50; по Y = -2.50");
  TTransformData back;
  LoadStreamText(back, written);
  // Reading commas in the C locale works, and the list is written again with points.
  EXPECT_EQ(StreamText(back), "<T(1.5 -2.5)S(0.25 2)Shear(0.1 0)R(1.5)>");
}

TEST(TransformData, StreamFormErrors) {
  TTransformData data;
  FillAllKinds(data);
  try {
    // Without the opening "<" the load raises, and the list is already emptied.
    LoadStreamText(data, "T(1 2)>");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка при считывании трансформации. Ожидается \"<\"");
  }
  EXPECT_EQ(data.Count(), 0);
  // An empty stream fails on reading, not on parsing.
  EXPECT_THROW(LoadStreamText(data, ""), EReadError);

  for (const char* text : {"<X(1 2)>", "<t(1 2)>"}) {
    EXPECT_THROW(LoadStreamText(data, text), EInternal) << text;
  }
  // Items read before a failure stay.
  EXPECT_THROW(LoadStreamText(data, "<T(1 2)S(2 x)>"), EConvertError);
  // The scaling whose value failed is not kept: only the translation before it is in the list.
  ASSERT_EQ(data.Count(), 1);
  EXPECT_EQ(TransformItemTypeToString(data.Items(0)), "T");
  // A code runs to the next "(", so one that starts with "(" runs into the end of the stream.
  for (const char* text : {"<T(1 2)", "<T(1 2)S(2", "<T(1 2)S", "<T(1 2)(1 2)>"}) {
    // A stream cut short, or a code running to the end because it never reaches "(", raises
    // EReadError.
    EXPECT_THROW(LoadStreamText(data, text), EReadError) << text;
    EXPECT_EQ(data.Count(), 1) << text;
  }
  // The item is made when its code is read: an unknown code fails before its value text is looked for.
  struct TCase {
    const char* Text;
    const char* Message;
    int32_t Count; // items read before the failure
  } truncated[] = {
      {"<X(1 2", "Внутренняя ошибка: Ошибка конвертации (CreateTransformItemByType)", 0},
      {"<T(1 2)Q(", "Внутренняя ошибка: Ошибка конвертации (CreateTransformItemByType)", 1},
      {"<T(1 2)S(2", "Stream read error", 1},
  };
  // Q fails as soon as its code ends at "(", before its missing values are sought; S is known, and
  // the stream then runs out inside its values.
  for (const TCase& c : truncated) {
    try {
      LoadStreamText(data, c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
    EXPECT_EQ(data.Count(), c.Count) << c.Text;
  }
}

TEST(TransformData, StringListForm) {
  TTransformData all;
  FillAllKinds(all);
  std::vector<std::string> lines{"old"};
  // Saving replaces the vector's contents: "old" is gone.
  all.SaveToStrings(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"T(10 -20.5)", "S(2 0.25)", "R(1.5)", "Shear(0.125 -3E-7)"}));
  TTransformData back;
  back.LoadFromStrings(lines);
  std::vector<std::string> again;
  back.SaveToStrings(again);
  EXPECT_EQ(again, lines);

  // Lines missing either bracket, "T1 2" and "S(3 4", are passed over; text after ")" is ignored,
  // so "R(2) tail" reads as R(2).
  back.LoadFromStrings({"T1 2", "S(3 4", "R(2) tail", "Shear(1 2)"});
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(static_cast<TTransformRotationItem*>(back.Items(0))->Angle(), 2);
  EXPECT_EQ(TransformItemTypeToString(back.Items(1)), "Shear");
  // A line with both brackets is read, whatever their order: the code of "R)1(" is "R)1".
  for (const char* line : {"Q(1 2)", "R)1(", "T)(1 2)"}) {
    // The failing line raises after R(3) was added, and R(3) stays.
    EXPECT_THROW(back.LoadFromStrings({"R(3)", line}), EInternal) << line;
    EXPECT_EQ(back.Count(), 1) << line;
  }
}

TEST(TransformData, XmlForm) {
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement("root");
  root.AppendElement("Transform").SetAttr("Type", "Rotation");
  root.AppendElement("Other");
  TTransformData data;
  AddItem<TTransformTranslationItem>(data, 10, -20.5);
  // 0.1 + 0.2 is not exactly 0.3; since IsEqual compares the XML forms, the reread list must write
  // this value as the same text.
  AddItem<TTransformScalingItem>(data, 0.1 + 0.2, 4);
  AddRotation(data, Pi / 7);
  // Saving removes the Transform children already there, keeps the others, and adds the new ones
  // after them: Other plus three items.
  data.SaveToXML(root);
  ASSERT_EQ(root.ChildElements().size(), 4u);
  EXPECT_EQ(root.ChildElements()[0].NodeName(), "Other");
  const TXmlElement first = root.SelectNode("Transform");
  EXPECT_EQ(first.GetAttr("Type"), "Translation");
  // Values are written as attributes in plain decimal text.
  EXPECT_EQ(first.GetAttr("Y"), "-20.5");

  // Through the saved text and back.
  TXmlDocument reread;
  reread.LoadFromBytes(doc.SaveToBytes());
  TTransformData back;
  back.LoadFromXML(reread.DocumentElement());
  EXPECT_TRUE(back.IsEqual(data));

  // Shear has no XML form: it raises, and what was written before it stays.
  AddItem<TTransformShearItem>(data, 1, 0);
  AddRotation(data, 1);
  try {
    // Saving stops at the shear, after rewriting the Transform elements.
    data.SaveToXML(root);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TTransformData.SaveToXML не известный тип элемента \"TTransformShearItem\"");
  }
  // The three items before the shear were written; the rotation after it was not.
  EXPECT_EQ(root.SelectNodes("Transform").size(), 3u);
}

TEST(TransformData, XmlFormReadingRules) {
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement("root");
  root.AppendElement("Transform").SetAttr("Type", "Translation");
  TXmlElement rotation = root.AppendElement("Transform");
  rotation.SetAttr("Type", "Rotation");
  rotation.SetAttr("Angle", "0.5");
  TTransformData data;
  // An element without value attributes reads as 0: the translation has only its Type.
  data.LoadFromXML(root);
  ASSERT_EQ(data.Count(), 2);
  EXPECT_EQ(static_cast<TTransformTranslationItem*>(data.Items(0))->X(), 0);
  EXPECT_EQ(static_cast<TTransformRotationItem*>(data.Items(1))->Angle(), 0.5);

  // An absent factor of a scaling reads as 0 too.
  for (const char* missing : {"X", "Y"}) {
    TXmlDocument d;
    TXmlElement r = d.CreateDocumentElement("root");
    TXmlElement s = r.AppendElement("Transform");
    s.SetAttr("Type", "Scaling");
    const bool xMissing = std::string_view(missing) == "X";
    s.SetAttr(xMissing ? "Y" : "X", "2");
    data.LoadFromXML(r);
    ASSERT_EQ(data.Count(), 1) << missing;
    const auto* scaling = static_cast<TTransformScalingItem*>(data.Items(0));
    EXPECT_EQ(scaling->X(), xMissing ? 0 : 2) << missing;
    EXPECT_EQ(scaling->Y(), xMissing ? 2 : 0) << missing;
  }

  // Type names must match exactly: "scaling" differs from "Scaling", Shear has no XML type, and an
  // empty type is unknown too.
  for (const char* type : {"scaling", "Shear", ""}) {
    TXmlDocument d;
    TXmlElement r = d.CreateDocumentElement("root");
    r.AppendElement("Transform").SetAttr("Type", type);
    try {
      data.LoadFromXML(r);
      ADD_FAILURE() << type;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), Format("TTransformData.LoadFomXML не известный тип элемента \"%s\"", {type}));
    }
  }
}

// Lists are compared by their XML forms: kinds, values and order count, and a shear, which the XML form
// cannot hold, raises.
TEST(TransformData, IsEqualComparesTheXmlForms) {
  TTransformData a, b;
  for (TTransformData* list : {&a, &b}) {
    AddItem<TTransformTranslationItem>(*list, 10, -20.5);
    AddItem<TTransformScalingItem>(*list, 2, 0.25);
    AddRotation(*list, 1.5);
  }
  EXPECT_TRUE(a.IsEqual(b));
  static_cast<TTransformScalingItem*>(b.Items(1))->SetX(0.5);
  EXPECT_FALSE(a.IsEqual(b));
  // Deleting changes the length, so the lists differ whichever side asks.
  b.Delete(1);
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_FALSE(b.IsEqual(a));
  // Deleting the same position from a brings the two back in step.
  a.Delete(1);
  EXPECT_TRUE(a.IsEqual(b));
  // Same values in another kind.
  TTransformData t, s;
  AddItem<TTransformTranslationItem>(t, 1, 1);
  AddItem<TTransformScalingItem>(s, 1, 1);
  // Equal values under different kinds still differ.
  EXPECT_FALSE(t.IsEqual(s));

  AddItem<TTransformShearItem>(b, 1, 0);
  try {
    // IsEqual writes both lists to XML, so the shear raises the save error.
    a.IsEqual(b);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TTransformData.SaveToXML не известный тип элемента \"TTransformShearItem\"");
  }
}

// The projection takes translations, scalings and rotations in list order; shear items are passed over.
TEST(TransformData, BuildTransformationPassesOverShear) {
  TTransformData data;
  AddItem<TTransformShearItem>(data, 1, 0);
  AddItem<TTransformTranslationItem>(data, 5, 5);
  TRef<TMatrixProjection> projection = MakeRef<TMatrixProjection>();
  projection->AddScaling(7, 7);
  // Building replaces what the projection held: the scaling by 7 is gone, and (1, 1) only moves by
  // (5, 5).
  data.BuildTransformation(*projection);
  ExpectPoint(projection->ProjectPoint({1, 1}), 6, 6);

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-3, 3);
  std::uniform_int_distribution<int> kind(0, 3);
  for (int run = 0; run < 100; ++run) {
    TTransformData list;
    TTransformData withoutShear;
    for (int i = 0; i < 1 + run % 5; ++i) {
      switch (kind(rng)) {
      case 0:
        // Every item but a shear goes into both lists, so withoutShear is what the projection
        // should match.
        for (TTransformData* l : {&list, &withoutShear}) AddItem<TTransformTranslationItem>(*l, 1.5 * i, -i);
        break;
      case 1:
        // The Y factor is -2 on odd steps, so some lists mirror.
        for (TTransformData* l : {&list, &withoutShear}) AddItem<TTransformScalingItem>(*l, 0.5 + i, i % 2 ? -2 : 1.5);
        break;
      case 2: {
        const double angle = value(rng);
        for (TTransformData* l : {&list, &withoutShear}) AddRotation(*l, angle);
        break;
      }
      default:
        AddItem<TTransformShearItem>(list, value(rng) / 4, value(rng) / 4);
      }
    }
    // The same projection is rebuilt on every run; the results match only because each build
    // starts afresh.
    list.BuildTransformation(*projection);
    const TCoordSpace space = withoutShear.GetCoordSpace();
    EXPECT_EQ(projection->GetYMirror(), space.Mirrored);
    for (int k = 0; k < 5; ++k) {
      const TDPoint P{value(rng) * 50, value(rng) * 50};
      const TDPoint expected = CoordSpaceTransformPoint(space, P);
      ExpectPoint(projection->ProjectPoint(P), expected.X, expected.Y, 1e-9);
    }
  }
}

TEST(TransformData, ChangeNotifications) {
  int changes = 0;
  TTransformData data([&](TObject*) { ++changes; });
  // Adding the item and assigning its point count three changes in all.
  auto* t = AddItem<TTransformTranslationItem>(data, 1, 2);
  EXPECT_EQ(t->Owner(), &data);
  EXPECT_EQ(changes, 3);
  t->SetX(5);
  EXPECT_EQ(changes, 4);
  t->SetAsString("1 2");
  // SetAsString on a point item tells of X and Y apart, two changes; on a shear below it tells
  // once.
  EXPECT_EQ(changes, 6);
  auto* shear = AddItem<TTransformShearItem>(data, 0, 0);
  changes = 0;
  shear->SetAsString("1 2");
  EXPECT_EQ(changes, 1);
  // X is stored before a bad Y fails: a point item has told of it, a shear tells of nothing.
  changes = 0;
  EXPECT_THROW(t->SetAsString("3 y"), EConvertError);
  EXPECT_EQ(t->X(), 3);
  EXPECT_EQ(t->Y(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_THROW(shear->SetAsString("4 y"), EConvertError);
  EXPECT_EQ(shear->X(), 4);
  EXPECT_EQ(shear->Y(), 2);
  EXPECT_EQ(changes, 1);

  changes = 0;
  // Exchanging two items counts one change; exchanging an item with itself counts none.
  data.Exchange(0, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(data.Items(0), shear);
  data.Exchange(1, 1);
  EXPECT_EQ(changes, 1);

  // One change for a whole bracket; an inner bracket that changes nothing keeps the earlier change.
  changes = 0;
  data.BeginUpdate();
  t->SetY(9);
  data.BeginUpdate();
  data.EndUpdate();
  EXPECT_EQ(changes, 0);
  data.EndUpdate();
  EXPECT_EQ(changes, 1);

  TTransformData copy;
  copy.Assign(data);
  changes = 0;
  // Assign counts one change even when the contents already match.
  data.Assign(copy);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(StreamText(data), StreamText(copy));
  // Clearing a list with items counts one change; clearing an empty list counts none.
  data.Clear();
  EXPECT_EQ(changes, 2);
  data.Clear();
  EXPECT_EQ(changes, 2);
  // EndUpdate without a matching BeginUpdate raises.
  EXPECT_THROW(data.EndUpdate(), EAssertionFailed);
  // Reading past the end raises EListError.
  EXPECT_THROW(data.Items(0), EListError);

  // A failed load still ends its bracket: one change for the cleared list.
  FillAllKinds(data);
  changes = 0;
  // "x" has no "<": the list is cleared, and the bracket ends with one change.
  EXPECT_THROW(LoadStreamText(data, "x"), Exception);
  EXPECT_EQ(changes, 1);
  TTransformTranslationItem loose;
  // An item outside a list has no owner, so its changes reach no handler.
  loose.SetX(3);
  EXPECT_EQ(loose.Owner(), nullptr);
}

TEST(TransformData, ClipboardForm) {
  TRef<TMemoryClipboard> clipboard = MakeRef<TMemoryClipboard>();
  clipboard->FData["text"] = {1};
  TTransformData data;
  FillAllKinds(data);
  // Clearing removes the "text" entry, leaving only the transform format.
  CopyTransformDataToClipboard(*clipboard, data, true);
  ASSERT_EQ(clipboard->FData.size(), 1u);
  const std::vector<uint8_t>& bytes = clipboard->FData[std::string(TransformDataClipboardFormat)];
  const std::string text = StreamText(data);
  // The record is a 4-byte little-endian length followed by the stream text; this text is shorter
  // than 256, so only the first byte is nonzero.
  ASSERT_EQ(bytes.size(), text.size() + 4);
  EXPECT_EQ(bytes[0], text.size());
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.end()), text);

  TTransformData back;
  ASSERT_TRUE(PasteTransformDataFromClipboard(*clipboard, back));
  EXPECT_EQ(StreamText(back), text);

  TTransformData empty;
  // Without clearing, the transform entry is still overwritten; the empty list gives length 2 and
  // "<>".
  CopyTransformDataToClipboard(*clipboard, empty, false);
  EXPECT_EQ(clipboard->FData[std::string(TransformDataClipboardFormat)],
            (std::vector<uint8_t>{2, 0, 0, 0, '<', '>'}));
  ASSERT_TRUE(PasteTransformDataFromClipboard(*clipboard, back));
  EXPECT_EQ(back.Count(), 0);
}

TEST(TransformData, PastingReadsNoMoreThanTheClipboardHolds) {
  TRef<TMemoryClipboard> clipboard = MakeRef<TMemoryClipboard>();
  TTransformData data;
  FillAllKinds(data);
  // With no transform format on the clipboard, pasting returns false and leaves the list alone.
  EXPECT_FALSE(PasteTransformDataFromClipboard(*clipboard, data));
  EXPECT_EQ(data.Count(), 4);

  auto put = [&](std::vector<uint8_t> aBytes) {
    clipboard->SetData(TransformDataClipboardFormat, aBytes, true);
  };
  // The system may keep more bytes than were put: only the counted ones are read.
  put({8, 0, 0, 0, '<', 'R', '(', '2', ')', '>', 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(PasteTransformDataFromClipboard(*clipboard, data));
  ASSERT_EQ(data.Count(), 1);
  // A count beyond the data: the data's own bytes are all there is.
  put({0xFF, 0xFF, 0xFF, 0x7F, '<', 'R', '(', '3', ')', '>'});
  ASSERT_TRUE(PasteTransformDataFromClipboard(*clipboard, data));
  EXPECT_EQ(static_cast<TTransformRotationItem*>(data.Items(0))->Angle(), 3);
  // Corrupt or cut data raises and leaves the list as it was.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, '<', 'R', '(', '3'},
                                            std::vector<uint8_t>{4, 0, 0, 0, '<', 'R', '(', '3', ')', '>'},
                                            std::vector<uint8_t>{1, 0}, std::vector<uint8_t>{}}) {
    put(bytes);
    EXPECT_THROW(PasteTransformDataFromClipboard(*clipboard, data), EReadError);
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(static_cast<TTransformRotationItem*>(data.Items(0))->Angle(), 3);
  }
  // The three counted bytes are "X<>", which lacks the leading "<"; unlike a direct stream load,
  // which empties the list, the failed paste keeps the one rotation.
  put({3, 0, 0, 0, 'X', '<', '>'});
  EXPECT_THROW(PasteTransformDataFromClipboard(*clipboard, data), Exception);
  EXPECT_EQ(data.Count(), 1);
}

} // namespace
