/*
 * Checks the text side of the JSON model. FromJSONString must turn each text into a value of the
 * expected type. ToString with TJSONStrParams must give exact texts under each escaping option,
 * and text written by a model must parse back to the same text. Invalid texts must raise
 * EQelSysJSONParseException with the parser's message and byte offset, while a repeated member
 * name must surface as the object's own error. The last test drives TJSONPairList's name lookup
 * through adds, removals and exchanges.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"

namespace {

using TModel = std::function<TRef<IJSONValue>()>;

// Short builders for expected models; Int and Int64 keep the two integer types apart, which
// ExpectModel checks through GetType.
TRef<IJSONValue> Int(int32_t aValue) {
  return TJSON::JSONValue(aValue);
}
TRef<IJSONValue> Int64(int64_t aValue) {
  return TJSON::JSONInt64Value(aValue);
}
TRef<IJSONValue> Dbl(double aValue) {
  return TJSON::JSONValue(aValue);
}
TRef<IJSONValue> Str(const std::string& aValue) {
  return TJSON::JSONValue(aValue);
}

// Records a failure in the calling test if the literal does not parse as a GUID.
TGUID SampleGuid() {
  TGUID guid;
  EXPECT_TRUE(TryStringToGUID("{c0ee6f5e-298d-4ed8-aefa-324d5168d17e}", guid));
  return guid;
}

// Deep comparison that also pins the types of nested values (IsEqual does, through the types).
void ExpectModel(const TRef<IJSONValue>& anActual, const TRef<IJSONValue>& anExpected,
                 const std::string& aCase) {
  // ASSERT leaves only this helper, so a null parse result stops the case before the dereferences
  // below.
  ASSERT_TRUE(anActual) << aCase;
  EXPECT_EQ(anActual->GetType(), anExpected->GetType()) << aCase;
  EXPECT_TRUE(anActual->IsEqual(anExpected))
      << aCase << ": " << anActual->ToString() << " vs " << anExpected->ToString();
}

TEST(JSONText, ParsedTextsGiveTheirModels) {
  struct TCase {
    const char* Text;
    TModel Expected;
  };
  // The Int range is narrower than int32: only -2147483646 to 2147483646 parse as Int, so
  // 2147483647 and -2147483647 already become Int64. 9223372036854775808, one past the int64
  // maximum, falls back to Double, and 1e-400 underflows to 0.
  const TCase cases[] = {
      {"2147483646", [] { return Int(2147483646); }},
      {"-2147483646", [] { return Int(-2147483646); }},
      {"2147483647", [] { return Int64(2147483647); }},
      {"-2147483647", [] { return Int64(-2147483647); }},
      {"-2147483648", [] { return Int64(-2147483648LL); }},
      {"2147483648", [] { return Int64(2147483648LL); }},
      {"5000000000", [] { return Int64(5000000000LL); }},
      {"-9223372036854775808", [] { return Int64(std::numeric_limits<int64_t>::min()); }},
      {"9223372036854775808", [] { return Dbl(9223372036854775808.0); }},
      {"1.5", [] { return Dbl(1.5); }},
      {"1e5", [] { return Dbl(100000); }},
      {"3.0", [] { return Dbl(3); }},
      {"1E-6", [] { return Dbl(1e-6); }},
      {"0.1", [] { return Dbl(0.1); }},
      {"-2.5e+3", [] { return Dbl(-2500); }},
      {"1e-400", [] { return Dbl(0); }},
      {" true ", [] { return TJSON::JSONValue(true); }},
      {"false", [] { return TJSON::JSONValue(false); }},
      {"null", [] { return TJSON::JSONValue(); }},
      {"\"Кадастровый квартал\"", [] { return Str("Кадастровый квартал"); }},
      {R"("q\" b\\ s\/ \b\f\n\r\t \u0041\u00e9\u0416 \ud83d\ude00")",
       [] { return Str("q\" b\\ s/ \b\f\n\r\t A\xC3\xA9Ж \xF0\x9F\x98\x80"); }},
      {R"("\u0000")", [] { return Str(std::string(1, '\0')); }},
      {"{}", [] { return TJSON::JSONObject()->AsJSONValue(); }},
      {"[]", [] { return TJSON::JSONArray()->AsJSONValue(); }},
      {R"({"Имя":"Значение","n":[1,2.5,null,{"x":true}],"o":{}})",
       [] {
         // Member order follows the text: a Cyrillic name, a mixed array whose null comes from the
         // argumentless Add, then an empty object.
         TRef<IJSONObject> o = TJSON::JSONObject();
         o->Add("Имя", "Значение");
         TRef<IJSONArray> n = o->AddArray("n", nullptr);
         n->Add(1);
         n->Add(2.5);
         n->Add();
         // AddObject(nullptr) creates an object inside the array and returns it, so the member x
         // lands there.
         n->AddObject(nullptr)->Add("x", true);
         o->AddObject("o", nullptr);
         return o->AsJSONValue();
       }},
      {"\"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\"",
       [] { return Str("{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}"); }},
  };
  for (const auto& c : cases) {
    TRef<IJSONValue> parsed;
    // A parse error fails this case only; continue skips to the next text instead of using a null
    // result.
    try {
      parsed = TJSON::FromJSONString(c.Text);
    } catch (const Exception& e) {
      ADD_FAILURE() << c.Text << ": " << e.Message();
      continue;
    }
    ExpectModel(parsed, c.Expected(), c.Text);
    // What the model writes with control characters escaped, the parser reads back: the same text again
    // (a whole Double comes back as an integer, since the text writes it without a decimal point).
    const std::string text = parsed->ToString(TJSONStrParams{{EncodeBelow32}, jovDefault});
    EXPECT_EQ(TJSON::FromJSONString(text)->ToString(TJSONStrParams{{EncodeBelow32}, jovDefault}), text) << c.Text;
    // A relative tolerance of 1e-14 absorbs the rounding to 15 digits; for a zero value the bound
    // is 0, so the read-back must match exactly.
    const double number = parsed->GetAsDouble(); // 15 significant digits are written
    EXPECT_NEAR(TJSON::FromJSONString(text)->GetAsDouble(), number, std::fabs(number) * 1e-14) << c.Text;
  }
}

TEST(JSONText, MembersKeepTheirOrderAndNestedContainersAreLinked) {
  // The order is the text's order, not sorted: b, a, then _.
  TRef<IJSONValue> v = TJSON::FromJSONString(R"({"b":1,"a":{"c":[]},"_":2})");
  TRef<IJSONObject> o = v->GetAsObject();
  ASSERT_EQ(o->Count(), 3);
  EXPECT_EQ(o->Pairs(0)->Name(), "b");
  EXPECT_EQ(o->Pairs(1)->Name(), "a");
  EXPECT_EQ(o->Pairs(2)->Name(), "_");
  // GetValue gives a record that converts to the nested object, which is already linked under o,
  // so adding it to another object must throw.
  TRef<IJSONObject> a = o->GetValue("a");
  EXPECT_THROW(TJSON::JSONObject()->AddObject("again", a), EQelSysJSONAlreadyLinkedException);
}

TEST(JSONText, RepeatedNameRaisesTheModelsError) {
  // The name repeats at three depths: top level, inside a nested object, and in an object inside
  // an array.
  for (const char* text : {R"({"a":1,"a":2})", R"({"x":{"a":"1","a":true}})", R"([{"a":{},"a":[]}])"}) {
    try {
      TJSON::FromJSONString(text);
      ADD_FAILURE() << text;
    } catch (const EQelSysJSONParseException& e) {
      ADD_FAILURE() << text << " wrapped: " << e.Message();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Свойство с именем \"a\" уже существует") << text;
    }
  }
}

TEST(JSONText, InvalidTextRaisesTheParseErrorWithTheParsersMessage) {
  struct TCase {
    std::string Text;
    const char* Message;
  };
  // 600 nested arrays exceed the 512-level limit; the error points at offset 512, the 513th
  // bracket.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Offsets are zero-based byte positions. The four-byte text with an embedded NUL reports offset
  // 1, so the parser reads the whole std::string rather than stopping at the NUL.
  const TCase cases[] = {
      {"", "The document is empty. (offset 0)"},
      {"[1,]", "Invalid value. (offset 3)"},
      {"{\"a\" 1}", "Missing a colon after a name of object member. (offset 5)"},
      {"{\"a\":1", "Missing a comma or '}' after an object member. (offset 6)"},
      {"tru", "Invalid value. (offset 3)"},
      {"1 2", "The document root must not be followed by other values. (offset 2)"},
      {std::string("1\0 2", 4), "The document root must not be followed by other values. (offset 1)"},
      {"\"\\x\"", "Invalid escape character in string. (offset 1)"},
      {"\"a\x01\"", "Invalid escape character in string. (offset 2)"},
      {"\"\xC3\"", "Invalid encoding in string. (offset 1)"},
      {"1e999", "Number too big to be stored in double. (offset 0)"},
      {"[1.8e308]", "Number too big to be stored in double. (offset 1)"},
      {"NaN", "Invalid value. (offset 0)"},
      {"{'a':1}", "Missing a name for object member. (offset 1)"},
      {deep, "Nesting deeper than 512 levels. (offset 512)"},
  };
  for (const auto& c : cases) {
    try {
      TJSON::FromJSONString(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const EQelSysJSONParseException& e) {
      // Every parse error carries the same fixed prefix before the parser's message.
      EXPECT_EQ(e.Message(), std::string("Не удалось получить JSON из строки: ") + c.Message) << c.Text;
    }
  }
}

TEST(JSONText, ModelsGiveTheirTexts) {
  // Two parameter sets shared by several cases; an empty {} means no escaping option.
  const TJSONStrParams below32{{EncodeBelow32}, jovDefault};
  const TJSONStrParams above127{{EncodeAbove127}, jovFormat};
  struct TCase {
    TModel Model;
    TJSONStrParams Params;
    const char* Text;
  };
  // Doubles get up to 15 significant digits and an uppercase exponent with no plus sign or leading
  // zeros (1E-6, 1E20). A whole double loses its point, and NaN and the infinities become the
  // strings NAN, INF and -INF. The slash is escaped under every option tried here. Each invalid
  // UTF-8 byte becomes U+FFFD, so the three-byte encoded surrogate gives three replacements. Under
  // EncodeAbove127, characters beyond the BMP become surrogate pairs. GUIDs are written in braces
  // and uppercase, and bytes as Base64.
  const TCase cases[] = {
      {[] { return TJSON::JSONValue(); }, {}, "null"},
      {[] { return Int(-2147483647 - 1); }, {}, "-2147483648"},
      {[] { return Int64(5000000000LL); }, {}, "5000000000"},
      {[] { return Dbl(0.1); }, {}, "0.1"},
      {[] { return Dbl(3.0); }, {}, "3"},
      {[] { return Dbl(1e-6); }, {}, "1E-6"},
      {[] { return Dbl(-1.5e-5); }, {}, "-1.5E-5"},
      {[] { return Dbl(1e20); }, {}, "1E20"},
      {[] { return Dbl(1.0 / 3); }, {}, "0.333333333333333"},
      {[] { return Dbl(std::nan("")); }, {}, "\"NAN\""},
      {[] { return Dbl(HUGE_VAL); }, {}, "\"INF\""},
      {[] { return Dbl(-HUGE_VAL); }, {}, "\"-INF\""},
      {[] { return TJSON::JSONValue(true); }, {}, "true"},
      {[] { return Str("a/b\"c\\d"); }, {}, R"("a\/b\"c\\d")"},
      // Without options control characters are copied; with either option the five named ones are escaped,
      // the others only under EncodeBelow32.
      {[] { return Str("line\nfeed\ttab\x01\x1F\x7F"); }, {}, "\"line\nfeed\ttab\x01\x1F\x7F\""},
      {[] { return Str("line\nfeed\x01"); }, below32, R"("line\nfeed\u0001")"},
      {[] { return Str("line\nfeed\r\x01"); }, above127, "\"line\\nfeed\\r\x01\""},
      {[] { return Str("Ж€"); }, {}, "\"Ж€\""},
      {[] { return Str("Ж€\xF0\x9F\x98\x80/"); }, above127, R"("\u0416\u20AC\uD83D\uDE00\/")"},
      {[] { return Str("bad \xC3 byte \xED\xA0\x80"); },
       {},
       "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {[] { return Str("bad \xFF"); }, above127, R"("bad \uFFFD")"},
      {[] { return TJSON::JSONValue(SampleGuid()); }, {}, "\"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\""},
      {[] { return TJSON::JSONValue(TGUID()); }, {}, "\"{00000000-0000-0000-0000-000000000000}\""},
      {[] {
         // The Base64 of these four bytes contains a slash, which is escaped like any other.
         return TJSON::JSONValue(TBytes{'A', 'B', 'C', 0xFF});
       },
       {},
       R"("QUJD\/w==")"},
      {[] { return TJSON::JSONValue(TBytes{}); }, {}, "\"\""},
      {[] {
         // Names go through the same escaping as values: the slash in z/ and each Cyrillic letter
         // of the array's name.
         TRef<IJSONObject> o = TJSON::JSONObject();
         o->Add("z/", 1);
         o->AddArray("Массив", nullptr)->AddObject(nullptr);
         o->Add("s", "Ж");
         return o->AsJSONValue();
       },
       above127, R"({"z\/":1,"\u041C\u0430\u0441\u0441\u0438\u0432":[{}],"s":"\u0416"})"},
  };
  for (const auto& c : cases) {
    TRef<IJSONValue> model = c.Model();
    const std::string text = model->ToString(c.Params);
    EXPECT_EQ(text, c.Text);
    // Every text without raw control characters is valid JSON that reads back to the same text.
    if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
      continue;
    TRef<IJSONValue> back;
    std::string error;
    // TryParseText reports failure through its result and error text instead of throwing, so a bad
    // text fails here with the parser's message.
    ASSERT_TRUE(TJSONStringConverter::TryParseText(text, jntByLiteral, back, error)) << text << ": " << error;
    EXPECT_EQ(back->ToString(c.Params), text);
  }
}

TEST(JSONText, DefaultTextIsTheTextWithoutOptions) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  o->Add("a", "x/y\n");
  o->AddArray("b", nullptr)->Add(1.25);
  // ToString without arguments equals ToString with default params: the newline is copied raw, but
  // the slash is still escaped.
  EXPECT_EQ(o->ToString(), o->ToString(TJSONStrParams()));
  EXPECT_EQ(o->AsJSONValue()->ToString(), "{\"a\":\"x\\/y\n\",\"b\":[1.25]}");
  // The array reached through the object writes only itself.
  TRef<IJSONArray> b = o->GetValue("b");
  EXPECT_EQ(b->ToString(), "[1.25]");
}

} // namespace

namespace {

TEST(JSONPairList, FindsNamesInLargeObjectsThroughEveryChange) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  for (int i = 0; i < 40; ++i)
    o->Add("n" + std::to_string(i), i);
  EXPECT_EQ(o->IndexOf("n39"), 39);
  EXPECT_THROW(o->Add("n17", 0), Exception);
  // Removing n3 shifts each later pair down one place, so n4 moves from 4 to 3; re-adding n3
  // appends it at the end, index 39.
  EXPECT_TRUE(o->Remove("n3"));
  EXPECT_EQ(o->IndexOf("n3"), -1);
  EXPECT_EQ(o->IndexOf("n4"), 3);
  o->Add("n3", 3);
  EXPECT_EQ(o->IndexOf("n3"), 39);
  EXPECT_EQ(o->GetValue("n39").DefInt(-1), 39);

  // Moving pairs about is not notified; the positions are checked.
  TJSONPairList list;
  for (int i = 0; i < 20; ++i)
    list.Add(MakeRef<TJSONPair>("p" + std::to_string(i), TJSON::JSONValue(i)).Get());
  EXPECT_EQ(list.IndexOf("p0"), 0);
  list.Exchange(0, 19);
  EXPECT_EQ(list.IndexOf("p0"), 19);
  EXPECT_EQ(list.IndexOf("p19"), 0);
  // A raw list may hold a name twice; the first one wins.
  list.Add(MakeRef<TJSONPair>("p5", TJSON::JSONValue(-5)).Get());
  // The duplicate p5 at index 20 is swapped to index 5, which makes it the first p5; the original
  // one now sits at 20.
  list.Exchange(5, 20);
  EXPECT_EQ(list.IndexOf("p5"), 5);
  EXPECT_EQ(list.GetByName("p5")->GetAsInt(), -5);
  // Remove drops only the first p5, after which the original one with value 5 is found again.
  EXPECT_TRUE(list.Remove("p5"));
  EXPECT_EQ(list.GetByName("p5")->GetAsInt(), 5);
  // No p20 was ever added; the list holds p0 to p19 plus the extra p5.
  EXPECT_FALSE(list.HasPair("p20"));
}

} // namespace
