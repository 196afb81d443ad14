/*
 * Tests the helpers that copy a JSON object or array into a BSON object or array. Values are
 * copied recursively and their kinds are mapped to BSON element types. Pairs are appended after
 * whatever the target already holds. A repeated name raises and leaves in place the pairs copied
 * before it.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/serial/BSON.Helpers.h"

namespace {

TEST(BSONHelpers, JSONObjectsAndArraysAreCopiedRecursively) {
  TRef<IJSONObject> json = TJSON::FromJSONString(R"({"a": 1, "b": [true, null], "c": {}})")->GetAsObject();
  // 5000000000 is beyond the 32-bit range, so it becomes a 64-bit integer, while "a": 1 stays
  // 32-bit.
  json->AddInt64("l", 5000000000LL);
  json->Add("d", 2.5);
  json->Add("s", "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}");
  TGUID guid;
  ASSERT_TRUE(TryStringToGUID("{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", guid));
  json->Add("g", guid);
  json->Add("x", TBytes{1, 2});
  TRef<IJSONArray> items = json->AddArray("items", nullptr);
  items->AddInt64(7);
  items->Add(guid);
  items->Add(TBytes{3});
  items->Add("t");
  items->Add(0.5);
  items->AddArray(nullptr)->Add(1);
  items->AddObject(nullptr)->Add("k", false);

  TRef<IBSONObject> target = TBSON::CreateBSONObject();
  // The call returns the same target it filled.
  EXPECT_EQ(TBSON::JSONToBSONObject(json, target), target);
  EXPECT_EQ(target->ToString(),
            "{\"a\" : 1, \"b\" : [ true,  null], \"c\" : {}, \"l\" : 5000000000, \"d\" : 2.5, "
            "\"s\" : \"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\", \"g\" : "
            "\"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\", "
            "\"x\" : \"0102\", \"items\" : [ 7,  \"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\",  \"03\",  "
            "\"t\",  0.5,  "
            "[ 1],  {\"k\" : false}]}");
  // The element codes: 32-bit and 64-bit integers, text that looks like a GUID stays text, GUIDs are
  // binary values of subtype 3 until written.
  struct TCode {
    const char* Name;
    uint8_t Code;
  };
  // In the standard BSON codes, 16 and 18 are the 32- and 64-bit integers, 1 a double, 2 a string,
  // 3 a document, 4 an array and 5 binary.
  for (const TCode& c : {TCode{"a", 16}, TCode{"b", 4}, TCode{"c", 3}, TCode{"l", 18}, TCode{"d", 1},
                         TCode{"s", 2}, TCode{"g", 5}, TCode{"x", 5}})
    EXPECT_EQ(target->Values(c.Name)->VType(), c.Code) << c.Name;
  EXPECT_EQ(target->Values("g")->AsGUID(), guid);
  TRef<IBSONArray> copied = target->Values("items")->AsBSONArray();
  EXPECT_EQ(copied->Items(0)->VType(), 18);
  EXPECT_EQ(copied->Items(1)->AsGUID(), guid);
}

TEST(BSONHelpers, PairsAreAppendedAfterExistingItemsUntilANameRepeats) {
  TRef<IBSONObject> target = TBSON::CreateBSONObject();
  target->AddString("b", "old");
  // An empty JSON object adds nothing, so the target keeps its one pair.
  EXPECT_EQ(TBSON::JSONToBSONObject(TJSON::JSONObject(), target)->Count(), 1);

  TRef<IJSONObject> json = TJSON::FromJSONString(R"({"a": 1, "b": 2, "c": 3})")->GetAsObject();
  try {
    // "a" is copied first, then "b" clashes with the existing name; nothing is undone, so "a"
    // remains after "b".
    TBSON::JSONToBSONObject(json, target);
    ADD_FAILURE() << "a repeated name must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Свойство с именем b уже существует");
  }
  EXPECT_EQ(target->ToString(), "{\"b\" : \"old\", \"a\" : 1}");

  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  array->AddNull();
  // The array items are appended after the existing null.
  TBSON::JSONToBSONArray(TJSON::FromJSONString("[1, \"x\"]")->GetAsArray(), array);
  EXPECT_EQ(array->ToString(), "[ null,  1,  \"x\"]");
}

} // namespace
