/*
 * Tests the JSON model itself: IJSONValue with its typed setters, getters and conversions,
 * IJSONObject and IJSONArray with their members and items, the TJSONValue record, and the TJSON
 * factories. Scalar types share one numeric storage while text is kept apart, and reading text as
 * a GUID or as bytes converts and retypes the value. A container can be added as an object or
 * array to one holder only, though its value can be shared through AddValue, and any link that
 * would make a container hold itself is refused. The last test uses minimal TJSONWriter and
 * TJSONReader subclasses to check their base classes' argument checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"

namespace {

const char* const kGuidText = "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}";

TGUID SampleGuid() {
  TGUID guid;
  EXPECT_TRUE(TryStringToGUID(kGuidText, guid));
  return guid;
}

TBytes Bytes(const std::string& aText) {
  return TBytes(aText.begin(), aText.end());
}

// Runs the action and returns the message of the E it raises; any other exception propagates, and
// if nothing is raised it records a failure and returns an empty string.
template <class E> std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

TEST(JSONValue, NewValueIsNullAndSettersSetTheType) {
  TRef<IJSONValue> v = TJSON::JSONValue();
  EXPECT_TRUE(v->IsNull());
  struct TCase {
    std::function<void(IJSONValue&)> Set;
    TJSONType Type;
  };
  // Each setter retypes the same value in turn, so one value passes through every type; only the
  // object and array types report IsObject and IsArray.
  const TCase cases[] = {
      {[](IJSONValue& x) { x.SetAsInt(7); }, jtInt},
      {[](IJSONValue& x) { x.SetAsInt64(7); }, jtInt64},
      {[](IJSONValue& x) { x.SetAsDouble(7.5); }, jtDouble},
      {[](IJSONValue& x) { x.SetAsBool(true); }, jtBool},
      {[](IJSONValue& x) { x.SetAsString("s"); }, jtString},
      {[](IJSONValue& x) { x.SetAsGUID(SampleGuid()); }, jtGUID},
      {[](IJSONValue& x) { x.SetAsBinary(Bytes("ab")); }, jtBinary},
      {[](IJSONValue& x) { x.SetAsObject(TJSON::JSONObject()); }, jtObject},
      {[](IJSONValue& x) { x.SetAsArray(TJSON::JSONArray()); }, jtArray},
  };
  for (const auto& c : cases) {
    c.Set(*v);
    EXPECT_EQ(v->GetType(), c.Type);
    EXPECT_EQ(v->IsObject(), c.Type == jtObject);
    EXPECT_EQ(v->IsArray(), c.Type == jtArray);
  }
}

TEST(JSONValue, SharedStorageReadsLikeTheOriginal) {
  // 5000000000 minus 2^32 is 705032704, which fits as a positive int.
  TRef<IJSONValue> v = TJSON::JSONInt64Value(5000000000LL);
  EXPECT_EQ(v->GetAsInt(), 705032704); // the low 32 bits, signed
  EXPECT_EQ(v->GetAsInt64(), 5000000000LL);
  EXPECT_DOUBLE_EQ(v->GetAsDouble(), 5e9);

  v->SetAsInt(-5); // writes four bytes only; the 64-bit read sign-extends
  EXPECT_EQ(v->GetAsInt64(), -5);
  EXPECT_DOUBLE_EQ(v->GetAsDouble(), -5.0);

  // 256 has a zero low byte, so the Boolean read gives false.
  v->SetAsInt(256);
  EXPECT_FALSE(v->GetAsBool()); // the first byte

  v->SetAsString("text"); // the text has its own storage: the number stays beneath
  EXPECT_EQ(v->GetAsInt(), 256);
  EXPECT_EQ(v->GetAsString(), "text");
}

TEST(JSONValue, TextTurnsIntoGuidOrBytesWhenReadAsSuch) {
  // A text that parses as a GUID retypes the value to jtGUID but keeps its original text for
  // GetAsString.
  TRef<IJSONValue> v = TJSON::JSONValue(kGuidText);
  EXPECT_EQ(v->GetAsGUID(), SampleGuid());
  EXPECT_EQ(v->GetType(), jtGUID);
  EXPECT_EQ(v->GetAsString(), kGuidText);

  // Blank text reads as the zero GUID and still retypes; text that is not a GUID also gives the
  // zero GUID but stays jtString.
  v = TJSON::JSONValue("   ");
  EXPECT_EQ(v->GetAsGUID(), TGUID());
  EXPECT_EQ(v->GetType(), jtGUID);

  v = TJSON::JSONValue("not a guid");
  EXPECT_EQ(v->GetAsGUID(), TGUID());
  EXPECT_EQ(v->GetType(), jtString);

  // QUJD is the Base64 of ABC; reading bytes retypes the value to jtBinary and again keeps the
  // text.
  v = TJSON::JSONValue("QUJD");
  EXPECT_EQ(v->GetAsBinary(), Bytes("ABC"));
  EXPECT_EQ(v->GetType(), jtBinary);
  EXPECT_EQ(v->GetAsString(), "QUJD");

  // any non-empty text decodes, leniently: characters outside the alphabet count as 0
  v = TJSON::JSONValue("not Base64!");
  EXPECT_EQ(v->GetAsBinary(), Base64Decode("not Base64!"));
  EXPECT_EQ(v->GetType(), jtBinary);
  EXPECT_EQ(v->GetAsString(), "not Base64!");
}

// A value that held text keeps it in its text storage; content set later must not be replaced by it.
TEST(JSONValue, OldTextDoesNotComeBackAfterAnotherContentWasSet) {
  TRef<IJSONValue> v = TJSON::JSONValue("QUJD");
  // The empty bytes must stay empty rather than being decoded again from the kept text QUJD.
  v->SetAsBinary({});
  EXPECT_TRUE(v->GetAsBinary().empty());
  EXPECT_EQ(v->GetType(), jtBinary);

  v = TJSON::JSONValue(kGuidText);
  // The zero GUID set explicitly must win over the GUID text still held.
  v->SetAsGUID(TGUID());
  EXPECT_EQ(v->GetAsGUID(), TGUID());

  v = TJSON::JSONValue(kGuidText);
  // After the int is set, a GUID read gives the zero GUID and leaves the type jtInt.
  v->SetAsInt(0);
  EXPECT_EQ(v->GetAsGUID(), TGUID());
  EXPECT_EQ(v->GetType(), jtInt);
}

TEST(JSONValue, NilContainerMakesANullOverAnEmptyContainer) {
  TRef<IJSONValue> v = TJSON::JSONValue(3);
  // A null container argument makes the value null, yet reading it as an object or array hands out
  // an empty container rather than null.
  v->SetAsObject(nullptr);
  EXPECT_TRUE(v->IsNull());
  ASSERT_TRUE(v->GetAsObject());
  EXPECT_TRUE(v->GetAsObject()->IsEmpty());
  v->SetAsArray(nullptr);
  EXPECT_TRUE(v->IsNull());
  ASSERT_TRUE(v->GetAsArray());
  EXPECT_TRUE(v->GetAsArray()->IsEmpty());
}

TEST(JSONValue, ClearKeepsTheTypeAndGivesItsZero) {
  TRef<IJSONObject> inner = TJSON::JSONObject();
  inner->Add("a", 1);
  // One value of each type except null; the last one is the value of the object holding inner.
  const std::vector<TRef<IJSONValue>> values = {
      TJSON::JSONValue(7),          TJSON::JSONInt64Value(1LL << 40),
      TJSON::JSONValue(2.5),        TJSON::JSONValue(true),
      TJSON::JSONValue("s"),        TJSON::JSONValue(SampleGuid()),
      TJSON::JSONValue(Bytes("x")), inner->AsJSONValue(),
  };
  for (const auto& v : values) {
    const TJSONType type = v->GetType();
    // After Clear every getter reads the zero of its kind, whatever the type.
    v->Clear();
    EXPECT_EQ(v->GetType(), type);
    EXPECT_EQ(v->GetAsInt64(), 0);
    EXPECT_FALSE(v->GetAsBool());
    EXPECT_EQ(v->GetAsString(), "");
    EXPECT_TRUE(v->GetAsBinary().empty());
  }
  EXPECT_EQ(values.back()->ToString(), "{}");
  EXPECT_EQ(inner->Count(), 1); // a new empty object replaced it
  // A null value has nothing to reset and stays null.
  TRef<IJSONValue> null = TJSON::JSONValue();
  null->Clear();
  EXPECT_TRUE(null->IsNull());
}

TRef<IJSONArray> IntArray(std::initializer_list<int> anItems) {
  TRef<IJSONArray> array = TJSON::JSONArray();
  for (int item : anItems)
    array->Add(item);
  return array;
}

TEST(JSONValue, EqualityTable) {
  TRef<IJSONObject> ab = TJSON::JSONObject();
  ab->Add("a", 1);
  ab->Add("b", "x");
  TRef<IJSONObject> ba = TJSON::JSONObject();
  ba->Add("b", "x");
  ba->Add("a", 1);
  // ab2 has the same names as ab with b changed to y; ab itself is untouched.
  TRef<IJSONObject> ab2 = ab->Clone();
  ab2->SetValues("b", "y");

  struct TCase {
    const char* Name;
    TRef<IJSONValue> Left, Right;
    bool Equal;
  };
  // Doubles match within 1e-8: 1.0 and 1.000000001 differ by 1e-9 and match, 1.00000002 differs by
  // 2e-8 and does not. Int and Int64 do not match even for equal numbers, texts compare with case,
  // and objects ignore member order. Arrays of different counts do not match; with equal counts
  // each item must find an equal item in the other, so [1,2] equals [2,1] and [1,1,2] equals
  // [1,2,2].
  const TCase cases[] = {
      {"nulls", TJSON::JSONValue(), TJSON::JSONValue(), true},
      {"doubles within 1e-8", TJSON::JSONValue(1.0), TJSON::JSONValue(1.000000001), true},
      {"doubles apart", TJSON::JSONValue(1.0), TJSON::JSONValue(1.00000002), false},
      {"Int and Int64", TJSON::JSONValue(1), TJSON::JSONInt64Value(1), false},
      {"texts by case", TJSON::JSONValue("abc"), TJSON::JSONValue("ABC"), false},
      {"GUIDs", TJSON::JSONValue(SampleGuid()), TJSON::JSONValue(SampleGuid()), true},
      {"bytes", TJSON::JSONValue(Bytes("ab")), TJSON::JSONValue(Bytes("abc")), false},
      {"Booleans", TJSON::JSONValue(true), TJSON::JSONValue(false), false},
      {"objects in any order", ab->AsJSONValue(), ba->AsJSONValue(), true},
      {"objects with another value", ab->AsJSONValue(), ab2->AsJSONValue(), false},
      {"[1,1,2] [1,2,2]", IntArray({1, 1, 2})->AsJSONValue(), IntArray({1, 2, 2})->AsJSONValue(), true},
      {"[1,2] [2,1]", IntArray({1, 2})->AsJSONValue(), IntArray({2, 1})->AsJSONValue(), true},
      {"[1] [1,1]", IntArray({1})->AsJSONValue(), IntArray({1, 1})->AsJSONValue(), false},
  };
  // Each case is checked both ways round.
  for (const auto& c : cases) {
    EXPECT_EQ(c.Left->IsEqual(c.Right), c.Equal) << c.Name;
    EXPECT_EQ(c.Right->IsEqual(c.Left), c.Equal) << c.Name << " (reversed)";
  }
  // arrays compare in one direction: every item of this array has an equal item in the other
  TRef<IJSONArray> ones = IntArray({1, 1});
  TRef<IJSONArray> oneTwo = IntArray({1, 2});
  // In [1,1] against [1,2] both 1s find a 1, but the 2 finds nothing in [1,1], so only one
  // direction holds; the values wrapping the arrays give the same results.
  EXPECT_TRUE(ones->IsEqual(oneTwo));
  EXPECT_FALSE(oneTwo->IsEqual(ones));
  EXPECT_TRUE(ones->AsJSONValue()->IsEqual(oneTwo->AsJSONValue()));
  EXPECT_FALSE(oneTwo->AsJSONValue()->IsEqual(ones->AsJSONValue()));
  // Comparing with nullptr gives false, even for a null value.
  EXPECT_FALSE(TJSON::JSONValue()->IsEqual(nullptr));
}

TEST(JSONValue, CloneIsDeep) {
  TRef<IJSONObject> root = TJSON::JSONObject();
  root->AddObject("o", nullptr)->AddArray("a", nullptr)->Add("deep");
  TRef<IJSONValue> original = root->AsJSONValue();
  // The copy is compared right after cloning; then its inner object is changed to show that
  // nothing nested is shared.
  TRef<IJSONValue> copy = original->Clone();
  EXPECT_TRUE(copy->IsEqual(original));
  TRef<IJSONObject> copiedInner = copy->GetAsObject()->Values("o");
  copiedInner->Remove("a");
  EXPECT_EQ(original->ToString(), "{\"o\":{\"a\":[\"deep\"]}}");
  EXPECT_EQ(copy->ToString(), "{\"o\":{}}");
}

TEST(JSONObject, AddFindAndRemoveByExactName) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  EXPECT_TRUE(o->IsEmpty());
  // Add with a name only adds a null pair.
  o->Add("null");
  o->Add("int", 1);
  o->Add("double", 1.5);
  o->Add("bool", true);
  o->Add("text", "t");
  o->Add("guid", SampleGuid());
  o->Add("bytes", Bytes("b"));
  o->AddInt64("int64", 1LL << 40);
  EXPECT_EQ(o->Count(), 8);
  // Pairs keep insertion order, so index 4 is the fifth Add.
  EXPECT_EQ(o->Pairs(4)->Name(), "text");
  EXPECT_EQ(o->Pairs(4)->JType(), jtString);
  EXPECT_EQ(o->IndexOf("bool"), 3);
  // Names match exactly; a different case finds nothing.
  EXPECT_EQ(o->IndexOf("Bool"), -1);
  EXPECT_TRUE(o->HasProperty("int64"));
  EXPECT_FALSE(o->HasProperty("INT64"));
  EXPECT_TRUE(o->Remove("int"));
  // Remove returns false once the name is gone.
  EXPECT_FALSE(o->Remove("int"));
  EXPECT_EQ(o->Count(), 7);
  // Seven pairs remain, indexed 0 to 6.
  EXPECT_THROW(o->Pairs(7), EArgumentOutOfRangeException);

  // A repeated name raises a plain Exception; a missing name raises
  // EQelSysJSONPropertyNotFoundException with the name quoted.
  EXPECT_EQ(MessageOf<Exception>([&] { o->Add("text", 2); }), "Свойство с именем \"text\" уже существует");
  EXPECT_EQ(MessageOf<EQelSysJSONPropertyNotFoundException>([&] { o->GetValue("missing"); }),
            "Property \"missing\" not found");

  TJSONValue found;
  // TryGetValue fills a TJSONValue record; its one-argument form returns a null record and does
  // not add the name.
  EXPECT_TRUE(o->TryGetValue("text", found));
  EXPECT_EQ(std::string(found), "t");
  EXPECT_FALSE(o->TryGetValue("missing", found));
  EXPECT_TRUE(o->TryGetValue("missing").IsNull());
  EXPECT_FALSE(o->HasProperty("missing"));

  o->Clear();
  EXPECT_TRUE(o->IsEmpty());
}

TEST(JSONObject, ReadingValuesOfAMissingNameAddsANullPair) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  // Unlike GetValue and TryGetValue, Values adds a missing name with null, so the count rises to
  // 1.
  EXPECT_TRUE(o->Values("x").IsNull());
  EXPECT_EQ(o->Count(), 1);
  EXPECT_EQ(o->ToString(), "{\"x\":null}");
}

TEST(JSONObject, AssigningValuesChangesTheSharedValueObject) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  // Add returns the value object it stored, and that same object is then put into another array as
  // well.
  TRef<IJSONValue> shared = o->Add("x", "text");
  TRef<IJSONArray> other = TJSON::JSONArray();
  other->AddValue(shared);

  // SetValues writes into the existing value object, so every holder of it sees 5.
  o->SetValues("x", 5);
  EXPECT_EQ(shared->GetType(), jtInt);
  EXPECT_EQ(other->ToString(), "[5]");

  // An empty record carries no content and leaves the value as it was.
  o->SetValues("x", TJSONValue());
  EXPECT_EQ(shared->GetAsInt(), 5);

  // A record over another value passes that value's content.
  TRef<IJSONObject> source = TJSON::JSONObject();
  source->Add("y", "copied");
  // GetValue gives a record over y's value; SetValues copies its content into x's value instead of
  // putting y's object in its place.
  o->SetValues("x", source->GetValue("y"));
  EXPECT_EQ(shared->GetAsString(), "copied");

  // SetValues adds a missing name; 1<<40 is 1099511627776 and is written in full.
  o->SetValues("new", TJSONValue(int64_t(1) << 40));
  EXPECT_EQ(o->ToString(), "{\"x\":\"copied\",\"new\":1099511627776}");
}

TEST(JSONLinks, AContainerIsAddedToOneHolderOnly) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  TRef<IJSONObject> holder = TJSON::JSONObject();
  TRef<IJSONArray> items = TJSON::JSONArray();
  // AddObject links o under holder, after which o cannot be added as an object again, under
  // another name or to another holder.
  holder->AddObject("first", o);
  EXPECT_EQ(MessageOf<EQelSysJSONAlreadyLinkedException>([&] { holder->AddObject("second", o); }),
            "Ошибка добавления объекта: добавляемый JSON-объект уже принадлежит другому JSON-объекту или "
            "JSON-массиву");
  EXPECT_THROW(items->AddObject(o), EQelSysJSONAlreadyLinkedException);
  // AddValue shares o's value, which is allowed, so holder shows o's empty object under two names.
  holder->AddValue("shared", o->AsJSONValue());
  EXPECT_EQ(holder->Count(), 2);

  TRef<IJSONArray> a = holder->AddArray("a", nullptr);
  EXPECT_EQ(MessageOf<EQelSysJSONAlreadyLinkedException>([&] { items->AddArray(a); }),
            "Ошибка добавления массива: добавляемый JSON-массив уже принадлежит другому JSON-объекту или "
            "JSON-массиву");
  EXPECT_THROW(holder->AddArray("again", a), EQelSysJSONAlreadyLinkedException);
  // The array's value may likewise be shared through AddValue, though AddArray refused it.
  items->AddValue(a->AsJSONValue());
  EXPECT_EQ(holder->ToString(), "{\"first\":{},\"shared\":{},\"a\":[]}");
}

// Holding itself would make the text, the copy and the comparison recurse without end.
TEST(JSONLinks, NothingMayComeToHoldItself) {
  TRef<IJSONObject> root = TJSON::JSONObject();
  TRef<IJSONArray> list = root->AddArray("list", nullptr);
  TRef<IJSONObject> leaf = list->AddObject(nullptr);
  TRef<IJSONValue> slot = leaf->Add("slot");
  TRef<IJSONArray> lone = TJSON::JSONArray();

  // Each attempt would close a loop at some depth: directly on itself, from a leaf up to the root,
  // through an array, or by retyping a value that sits inside the loop.
  const std::function<void()> attempts[] = {
      [&] { root->AddObject("self", root); },
      [&] { root->AddValue("self", root->AsJSONValue()); },
      [&] { leaf->AddObject("up", root); },
      [&] { leaf->AddValue("up", root->AsJSONValue()); },
      [&] { lone->AddArray(lone); },
      [&] { lone->AddValue(lone->AsJSONValue()); },
      [&] { list->AddValue(root->AsJSONValue()); },
      [&] { slot->SetAsObject(root); },
      [&] { slot->SetAsArray(list); },
      [&] { leaf->SetValues("slot", TJSONValue(leaf)); },
  };
  const std::string before = root->ToString();
  // Every attempt must fail with the same self-holding message, however it links.
  for (const auto& attempt : attempts)
    EXPECT_EQ(MessageOf<EQelSysJSONException>(attempt),
              "Ошибка добавления: JSON-объект или JSON-массив не может содержать сам себя");
  // A refused attempt changes nothing: the text, a clone's equality and lone's emptiness are as
  // before.
  EXPECT_EQ(root->ToString(), before);
  EXPECT_TRUE(root->Clone()->IsEqual(root));
  EXPECT_TRUE(lone->IsEmpty());

  // Sharing one value under two holders is no cycle.
  TRef<IJSONValue> shared = TJSON::JSONValue(1);
  root->AddValue("one", shared);
  leaf->AddValue("one", shared);
  // Retyping slot to a new object is allowed, as that object holds nothing above it.
  slot->SetAsObject(TJSON::JSONObject());
  EXPECT_EQ(root->ToString(), "{\"list\":[{\"slot\":{},\"one\":1}],\"one\":1}");
}

TEST(JSONArray, AddItemsDeleteAndRangeErrors) {
  TRef<IJSONArray> a = TJSON::JSONArray();
  a->Add();
  a->Add(1);
  a->Add(2.5);
  a->Add(false);
  a->Add("t");
  a->AddInt64(-(int64_t(1) << 40));
  // AddValue(nullptr) stores an item that is written as null.
  a->AddValue(nullptr);
  EXPECT_EQ(a->Count(), 7);
  EXPECT_EQ(a->ToString(), "[null,1,2.5,false,\"t\",-1099511627776,null]");
  // Items returns a record that converts to int32.
  EXPECT_EQ(int32_t(a->Items(1)), 1);
  a->Delete(0);
  EXPECT_EQ(a->Items(0).GetType(), jtInt);
  // After Delete(0) six items remain, so index 6 is out of range, as are -1 and Delete(6).
  EXPECT_THROW(a->Items(6), EArgumentOutOfRangeException);
  EXPECT_THROW(a->Items(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(a->Delete(6), EArgumentOutOfRangeException);
  // The clone is taken before Clear to show it holds its own items.
  TRef<IJSONArray> copy = a->Clone();
  a->Clear();
  EXPECT_TRUE(a->IsEmpty());
  EXPECT_EQ(copy->Count(), 6);
}

TEST(JSONValueRecord, WrapsAValueOrCarriesAContent) {
  TRef<IJSONValue> v = TJSON::JSONValue(kGuidText);
  // The record wraps v itself, so reads go through v's getters and may retype v.
  TJSONValue wrapped(v);
  EXPECT_EQ(wrapped.GetType(), jtString);
  std::string text;
  EXPECT_TRUE(wrapped.TryGetAsString(text));
  EXPECT_EQ(text, kGuidText);
  EXPECT_EQ(TGUID(wrapped), SampleGuid()); // through the value's getter, which converts it
  EXPECT_EQ(v->GetType(), jtGUID);
  // TryGetAsString fails on an int value and empties the output text.
  EXPECT_FALSE(TJSONValue(TJSON::JSONValue(2)).TryGetAsString(text));
  EXPECT_EQ(text, "");

  // On a null value each Def getter returns the given default; on a typed value it converts, so 7
  // reads as 7.0.
  TJSONValue null(TJSON::JSONValue());
  EXPECT_EQ(null.DefInt(4), 4);
  EXPECT_EQ(null.DefInt64(5), 5);
  EXPECT_EQ(null.DefDouble(1.5), 1.5);
  EXPECT_TRUE(null.DefBool(true));
  EXPECT_EQ(null.DefString("d"), "d");
  EXPECT_EQ(null.DefGUID(SampleGuid()), SampleGuid());
  EXPECT_EQ(null.DefBinary(Bytes("d")), Bytes("d"));
  TJSONValue seven(TJSON::JSONValue(7));
  EXPECT_EQ(seven.DefInt(4), 7);
  EXPECT_EQ(seven.DefDouble(1.5), 7.0);

  // Records built from plain content carry it themselves, with no value object behind them.
  const struct {
    TJSONValue Record;
    TJSONType Type;
  } plain[] = {{int32_t(1), jtInt},
               {int64_t(1), jtInt64},
               {1.0, jtDouble},
               {true, jtBool},
               {"s", jtString},
               {SampleGuid(), jtGUID},
               {Bytes("b"), jtBinary},
               {TJSON::JSONObject(), jtObject},
               {TJSON::JSONArray(), jtArray}};
  for (const auto& c : plain) {
    EXPECT_EQ(c.Record.GetType(), c.Type);
    EXPECT_FALSE(c.Record.FJSONValue);
  }
  EXPECT_EQ(std::string(TJSONValue("plain")), "plain");
  EXPECT_EQ(int64_t(TJSONValue(int32_t(-3))), -3);
}

TEST(JSONFactory, TextArrays) {
  // ToJSONArray and FromJSONArray convert between text lists and arrays of strings, keeping order
  // and empty texts.
  TRef<IJSONArray> a = TJSON::ToJSONArray({"a", "б", ""});
  EXPECT_EQ(a->ToString(), "[\"a\",\"б\",\"\"]");
  EXPECT_EQ(TJSON::FromJSONArray(a->AsJSONValue()), (std::vector<std::string>{"a", "б", ""}));
  // FromJSONArray gives an empty list for nullptr, a null value or a non-array value.
  EXPECT_TRUE(TJSON::FromJSONArray(nullptr).empty());
  EXPECT_TRUE(TJSON::FromJSONArray(TJSON::JSONValue()).empty());
  EXPECT_TRUE(TJSON::FromJSONArray(TJSON::JSONValue("x")).empty());
  // A null item comes back as an empty text.
  a->Add();
  EXPECT_EQ(TJSON::FromJSONArray(a->AsJSONValue()).back(), "");
}

// A writer that only counts the values handed to DoWriteValue.
class TNullWriter : public TJSONWriter {
protected:
  void DoWriteValue(const TRef<IJSONValue>&) override { ++FWritten; }

public:
  int FWritten = 0;
};

// A reader that sets every value it is given to 42.
class TFixedReader : public TJSONReader {
protected:
  void DoReadValue(const TRef<IJSONValue>& aValue) override { aValue->SetAsInt(42); }
};

TEST(JSONReaderWriter, ValueIsRequired) {
  TNullWriter writer;
  // Write and Read assert on a null value; CreateAndRead supplies its own value to DoReadValue.
  EXPECT_THROW(writer.Write(nullptr), EAssertionFailed);
  writer.Write(TJSON::JSONValue());
  EXPECT_EQ(writer.FWritten, 1);
  TFixedReader reader;
  EXPECT_THROW(reader.Read(nullptr), EAssertionFailed);
  EXPECT_EQ(reader.CreateAndRead()->GetAsInt(), 42);
}

} // namespace
