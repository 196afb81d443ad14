/*
 * Exercises the text reader and writer built on the JSON model. TTextJSONReader reads a string, a
 * stream or a file into a given value, replacing its content and typing each number by its value.
 * It turns every parse failure into one generic EQelSysJSONException, and TryRead is its
 * non-throwing form. TTextJSONWriter writes compact UTF-8 at the current stream position or into a
 * string, and the last test checks that what it writes reads back to the same text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"

namespace {

// Copies Size bytes from the start of the stream's memory, whatever its position.
std::string StreamText(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

TEST(TextJSONReader, NumbersAreTypedByValue) {
  struct TCase {
    const char* Text;
    TJSONType Type;
    const char* Written;
  };
  // A number with no fractional value is typed jtInt even when written as 3.0 or 1e5, and the
  // writer drops the point and exponent; a number with a fraction stays jtDouble.
  const TCase cases[] = {
      {"3.0", jtInt, "3"},
      {"3.5", jtDouble, "3.5"},
      {"1e5", jtInt, "100000"},
      {"2147483647", jtInt, "2147483647"},
      {"-2147483648", jtInt, "-2147483648"},
      {"1E-6", jtDouble, "1E-6"},
      {"1.5E-5", jtDouble, "1.5E-5"},
      {"0.1", jtDouble, "0.1"},
  };
  for (const auto& c : cases) {
    TRef<IJSONValue> v = TTextJSONReader::Read(c.Text, TJSON::JSONValue());
    EXPECT_EQ(v->GetType(), c.Type) << c.Text;
    std::string written;
    TTextJSONWriter::Write(v, written);
    EXPECT_EQ(written, c.Written) << c.Text;
    // Reading the written text again must give the same type, so 3 and 100000 stay integers.
    EXPECT_EQ(TTextJSONReader::Read(written, TJSON::JSONValue())->GetType(), c.Type) << c.Text;
  }
  // A number without a fractional part is read as a 32-bit integer; beyond that it fails.
  for (const char* text : {"2147483648", "5000000000", "5e9", "-9223372036854775808", "1e20", "[1,3.0E10]"}) {
    TRef<IJSONValue> v = TJSON::JSONValue();
    // Both forms must refuse each text, Read with EConvertError and TryRead by returning false;
    // the array case shows the limit holds inside containers too.
    EXPECT_THROW(TTextJSONReader::Read(text, v), EConvertError) << text;
    EXPECT_FALSE(TTextJSONReader::TryRead(text, v)) << text;
  }
}

TEST(TextJSONReader, ReadingReplacesTheContent) {
  TRef<IJSONValue> v = TJSON::JSONValue();
  TTextJSONReader::Read("[1,2]", v);
  // The old array is held here across the second read, which gives v a new array rather than
  // refilling this one.
  TRef<IJSONArray> before = v->GetAsArray();
  TTextJSONReader::Read("[\"a\"]", v);
  EXPECT_EQ(v->ToString(), "[\"a\"]");
  EXPECT_EQ(before->ToString(), "[1,2]"); // whoever shares the old array keeps it

  TTextJSONReader::Read(R"({"k":"Ключ"})", v);
  EXPECT_TRUE(v->IsObject());
  EXPECT_EQ(v->GetAsObject()->GetValue("k").DefString(""), "Ключ");

  TTextJSONReader::Read("null", v);
  EXPECT_TRUE(v->IsNull());
  // The int set between the two null reads shows that a later null read resets the type, with
  // surrounding spaces ignored.
  v->SetAsInt(5);
  TTextJSONReader::Read(" null ", v);
  EXPECT_TRUE(v->IsNull());

  TRef<IJSONValue> fresh = TJSON::JSONValue();
  TTextJSONReader::Read("null", fresh);
  EXPECT_TRUE(fresh->IsNull());
  TTextJSONReader::Read("true", fresh);
  EXPECT_TRUE(fresh->GetAsBool());
}

TEST(TextJSONReader, ErrorsAndTryRead) {
  // The value starts as text so the test can check that failed reads leave it untouched.
  TRef<IJSONValue> v = TJSON::JSONValue("kept");
  for (const char* text : {"", "{", "[1,]", "NaN", "\"\xC3\"", "1e999"}) {
    try {
      TTextJSONReader::Read(text, v);
      ADD_FAILURE() << text;
    } catch (const EQelSysJSONException& e) {
      // Every parse failure gives this one message, without the parser's detail.
      EXPECT_EQ(e.Message(), "Ошибка чтения Json") << text;
    }
    EXPECT_FALSE(TTextJSONReader::TryRead(text, v));
  }
  EXPECT_EQ(v->GetAsString(), "kept");
  try {
    // A repeated name is not a parse failure: the object's own Exception reaches the caller, and
    // the EQelSysJSONException handler must not see it.
    TTextJSONReader::Read(R"({"a":1,"a":1})", v);
    ADD_FAILURE();
  } catch (const EQelSysJSONException&) {
    ADD_FAILURE() << "a repeated name is the model's own error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Свойство с именем \"a\" уже существует");
  }
  // A successful TryRead fills v just as Read does.
  EXPECT_TRUE(TTextJSONReader::TryRead("[]", v));
  EXPECT_TRUE(v->IsArray());
}

TEST(TextJSONReader, ReadsTheWholeStreamFromItsStart) {
  TMemoryStream stream;
  const std::string text = "{\"a\":[1,\"б\"]}";
  // WriteBuffer leaves the position after the text, yet Read must take the whole stream from its
  // start.
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TRef<IJSONValue> v = TTextJSONReader::Read(stream, TJSON::JSONValue()); // the position is at the end
  EXPECT_EQ(v->ToString(), text);

  auto* owned = new TMemoryStream();
  owned->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // true hands the stream to the reader, so the test never frees it; the writer below gets false,
  // and there the test deletes the stream itself.
  TTextJSONReader reader(owned, true);
  EXPECT_EQ(reader.CreateAndRead()->ToString(), text);

  // The braces end the file stream before the file is read; removing the file afterwards makes the
  // last read fail with EFOpenError.
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/json-reader.json";
  {
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  EXPECT_EQ(TTextJSONReader::ReadFromFile(fileName, TJSON::JSONValue())->ToString(), text);
  std::remove(fileName.c_str());
  EXPECT_THROW(TTextJSONReader::ReadFromFile(fileName, TJSON::JSONValue()), EFOpenError);
}

TEST(TextJSONWriter, WritesCompactUtf8AtTheStreamPosition) {
  TRef<IJSONObject> o = TJSON::JSONObject();
  o->Add("Имя", "Значение\n\"/\\\x01\x7F");
  o->AddInt64("big", 9007199254740993LL);
  o->Add("d", 0.1);
  o->Add("nan", std::nan(""));
  o->Add("bytes", TBytes{1, 2, 3});
  o->AddArray("a", nullptr)->Add();
  const std::string expected =
      R"({"Имя":"Значение\n\"\/\\\u0001)" "\x7F"
      R"(","big":9007199254740993,"d":0.1,"nan":"NAN","bytes":"AQID","a":[null]})";

  TMemoryStream stream;
  // The two leading bytes show that the writer appends at the position rather than writing from
  // the start.
  stream.WriteBuffer("xy", 2);
  TTextJSONWriter::Write(o->AsJSONValue(), stream);
  EXPECT_EQ(StreamText(stream), "xy" + expected);

  auto* owned = new TMemoryStream();
  {
    // false leaves the stream with the caller; the scope ends the writer before the stream is read
    // and freed.
    TTextJSONWriter writer(owned, false);
    writer.Write(o->AsJSONValue());
  }
  EXPECT_EQ(StreamText(*owned), expected);
  delete owned;

  std::string data;
  TTextJSONWriter::Write(o->AsJSONValue(), data);
  EXPECT_EQ(data, expected);
  // A null value is rejected by assertion.
  EXPECT_THROW(TTextJSONWriter::Write(nullptr, data), EAssertionFailed);

  // A binary value without bytes cannot be written, wherever it stands; nothing is written.
  o->AddArray("deep", nullptr)->AddObject(nullptr)->Add("empty", TBytes{});
  TMemoryStream refused;
  try {
    TTextJSONWriter::Write(o->AsJSONValue(), refused);
    ADD_FAILURE();
  } catch (const EVariantInvalidOpError& e) {
    EXPECT_EQ(e.Message(), "Invalid null operation");
  }
  EXPECT_EQ(refused.Size(), 0);
}

// What the writer writes, the reader reads back: text unchanged, numbers, Cyrillic, GUIDs and bytes.
TEST(TextJSONWriter, RoundTrip) {
  TGUID guid;
  ASSERT_TRUE(TryStringToGUID("{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", guid));
  TRef<IJSONObject> o = TJSON::JSONObject();
  o->Add("int", -7);
  // 6e4 is set as a double with no fraction, so it is written as 60000 and read back as jtInt.
  o->Add("whole", 6e4);
  o->Add("small", 1e-6);
  o->Add("text", "Кадастровый номер 77:01:0001001:1 \t\x01");
  // The GUID and the bytes come back through DefGUID and DefBinary, which read the written text as
  // a GUID or as Base64.
  o->Add("guid", guid);
  o->Add("bytes", TBytes{0, 0xFF, 0x10});
  o->Add("flag", false);
  o->AddObject("nested", nullptr)->AddArray("list", nullptr)->Add("Ж");

  std::string data;
  TTextJSONWriter::Write(o->AsJSONValue(), data);
  TRef<IJSONValue> back = TTextJSONReader::Read(data, TJSON::JSONValue());
  std::string again;
  TTextJSONWriter::Write(back, again);
  // Writing the read-back model again must give byte-identical text.
  EXPECT_EQ(again, data);

  TRef<IJSONObject> r = back->GetAsObject();
  EXPECT_EQ(r->GetValue("int").DefInt(0), -7);
  EXPECT_EQ(r->GetValue("whole").GetType(), jtInt);
  EXPECT_EQ(r->GetValue("whole").DefInt(0), 60000);
  EXPECT_DOUBLE_EQ(r->GetValue("small").DefDouble(0), 1e-6);
  EXPECT_EQ(r->GetValue("text").DefString(""), "Кадастровый номер 77:01:0001001:1 \t\x01");
  EXPECT_EQ(r->GetValue("guid").DefGUID(TGUID()), guid);
  EXPECT_EQ(r->GetValue("bytes").DefBinary({}), (TBytes{0, 0xFF, 0x10}));
  EXPECT_FALSE(r->GetValue("flag").DefBool(true));
}

} // namespace
