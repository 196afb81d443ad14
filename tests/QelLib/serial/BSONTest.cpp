/*
 * Tests a BSON codec and its in-memory document model. The binary tests build documents from hex
 * element strings with Document, write each element kind and compare the result with golden bytes,
 * then read those bytes back and write them again. They also feed in corrupt, cut and deeply
 * nested input to check that reading raises and to see what it keeps. The model tests cover typed
 * access, unique names, the shared null returned for missing names, linking each document into
 * only one holder, deep copies, the text form, and conversion between date-times and time stamps.
 * MessageOf turns an expected exception into its message, so cases can compare texts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Libraries/QelLib/serial/BSON.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "tests/QelLib/HexBytes.h"

namespace {

// A document of the given element bytes: length (elements + 5), elements, terminating zero.
TBytes Document(const std::string& anElements) {
  const TBytes elements = HexBytes(anElements);
  // The 5 extra bytes are the 4-byte length field and the terminating zero: for "10 61 00 01 00 00
  // 00", 7 bytes, the length is 12, giving "0C 00 00 00" in front, as FixedLayouts expects.
  const auto length = static_cast<uint32_t>(elements.size() + 5);
  TBytes bytes;
  // The low byte goes first, so the length is written little-endian.
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<uint8_t>(length >> shift));
  for (uint8_t b : elements)
    bytes.push_back(b);
  bytes.push_back(0);
  return bytes;
}

TGUID SampleGuid() {
  TGUID guid;
  // A failed parse only marks the test failed; the function still returns.
  EXPECT_TRUE(TryStringToGUID("{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", guid));
  return guid;
}

// In this date-time scale, day 0 prints as 30.12.1899 and 25569 prints as 01.01.1970, so a
// fraction of 1/86400 is one second.
constexpr double kUnixEpoch = 25569;

// Only E is caught, so any other exception leaves the test; no exception gives "<no exception>",
// which a case can expect as success.
template <class E> std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const E& e) {
    return e.Message();
  }
  return "<no exception>";
}

using TBuild = std::function<void(IBSONObject&)>;

TEST(BSONBinary, ElementsWriteTheirGoldenBytesAndReadBackUnchanged) {
  struct TCase {
    const char* Name;
    TBuild Build;
    const char* Elements;
  };
  // One day and ten seconds after 1970, as a time stamp for the timestamp case.
  TTimeStamp stamp = DateTimeToTimeStamp(kUnixEpoch + 1 + 10.0 / 86400);
  // Each case adds one element named k. The date-time cases write whole seconds cut toward 1970,
  // so +1.5 s becomes one second and -1.5 s minus one. The object ID text gives one byte per
  // digit.
  const TCase cases[] = {
      {"double", [](IBSONObject& o) { o.AddDouble("k", 1.5); }, "01 6B 00 00 00 00 00 00 00 F8 3F"},
      {"string", [](IBSONObject& o) { o.AddString("k", "Я"); }, "02 6B 00 03 00 00 00 D0 AF 00"},
      {"empty string", [](IBSONObject& o) { o.AddString("k", ""); }, "02 6B 00 01 00 00 00 00"},
      {"object", [](IBSONObject& o) { o.AddObject("k", nullptr)->AddInteger("a", 1); },
       "03 6B 00 0C 00 00 00 10 61 00 01 00 00 00 00"},
      {"array", [](IBSONObject& o) { o.AddArray("k", nullptr)->AddBoolean(true); },
       "04 6B 00 08 00 00 00 08 00 01 00"},
      {"binary",
       [](IBSONObject& o) {
         o.AddBinary("k", {1, 2, 0xFF});
       },
       "05 6B 00 03 00 00 00 00 01 02 FF"},
      {"empty binary", [](IBSONObject& o) { o.AddBinary("k", {}); }, "05 6B 00 00 00 00 00 00"},
      {"GUID as subtype 4, big-endian", [](IBSONObject& o) { o.AddGUID("k", SampleGuid()); },
       "05 6B 00 10 00 00 00 04 C0 EE 6F 5E 29 8D 4E D8 AE FA 32 4D 51 68 D1 7E"},
      {"GUID followed by more bytes",
       [](IBSONObject& o) {
         // Little-endian GUID bytes with one more byte still write as the same 16 bytes as the
         // plain GUID case, followed by the extra byte.
         TBytes bytes = TGUIDEx::ToByteArray(SampleGuid(), geLittleEndian);
         bytes.push_back(0x99);
         o.AddGUID("k", SampleGuid())->SetAsBinary(bytes);
       },
       "05 6B 00 11 00 00 00 04 C0 EE 6F 5E 29 8D 4E D8 AE FA 32 4D 51 68 D1 7E 99"},
      {"object id", [](IBSONObject& o) { o.AddObjectID("k", "012345678901"); },
       "07 6B 00 00 01 02 03 04 05 06 07 08 09 00 01"},
      {"true", [](IBSONObject& o) { o.AddBoolean("k", true); }, "08 6B 00 01"},
      {"false", [](IBSONObject& o) { o.AddBoolean("k", false); }, "08 6B 00 00"},
      {"date-time in whole seconds", [](IBSONObject& o) { o.AddDateTime("k", kUnixEpoch + 1.5 / 86400); },
       "09 6B 00 E8 03 00 00 00 00 00 00"},
      {"date-time before 1970 cut toward 1970",
       [](IBSONObject& o) { o.AddDateTime("k", kUnixEpoch - 1.5 / 86400); },
       "09 6B 00 18 FC FF FF FF FF FF FF"},
      {"date-time of a whole second", [](IBSONObject& o) { o.AddDateTime("k", kUnixEpoch + 2.0 / 86400); },
       "09 6B 00 D0 07 00 00 00 00 00 00"},
      {"null", [](IBSONObject& o) { o.AddNull("k"); }, "0A 6B 00"},
      {"integer", [](IBSONObject& o) { o.AddInteger("k", -2); }, "10 6B 00 FE FF FF FF"},
      {"timestamp", [stamp](IBSONObject& o) { o.AddTimestamp("k", TBSONTimestamp::Create(stamp, 7)); },
       "11 6B 00 07 00 00 00 8A 51 01 00"},
      {"int64", [](IBSONObject& o) { o.AddInt64("k", 5000000000LL); }, "12 6B 00 00 F2 05 2A 01 00 00 00"},
      {"UTF-8 name", [](IBSONObject& o) { o.AddInteger("Я", 1); }, "10 D0 AF 00 01 00 00 00"},
  };
  // The written bytes must match the golden ones, and reading them and writing again must give the
  // same bytes, so reading keeps every detail that writing puts out.
  for (const TCase& c : cases) {
    TRef<IBSONObject> object = TBSON::CreateBSONObject();
    c.Build(*object);
    const TBytes expected = Document(c.Elements);
    const TBytes written = TBSON::BSONObjectToBytes(object);
    EXPECT_EQ(BytesHex(written), BytesHex(expected)) << c.Name;
    TRef<IBSONObject> read = TBSON::BSONObjectFromBytes(written);
    EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(read)), BytesHex(expected)) << c.Name;
  }
}

TEST(BSONBinary, FixedLayouts) {
  // An empty document is only its length, 5, and the terminating zero.
  EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(TBSON::CreateBSONObject())), "05 00 00 00 00");
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  object->AddInteger("a", 1);
  EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(object)), "0C 00 00 00 10 61 00 01 00 00 00 00");
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  array->AddInteger(1);
  // Compared with the object layout, the array item is written with an empty name, so the same
  // integer takes 11 bytes instead of 12.
  EXPECT_EQ(BytesHex(TBSON::BSONArrayToBytes(array)), "0B 00 00 00 10 00 01 00 00 00 00");
  // A null document writes no bytes, and empty input reads as an empty array rather than raising.
  EXPECT_TRUE(TBSON::BSONObjectToBytes(nullptr).empty());
  EXPECT_TRUE(TBSON::BSONArrayToBytes(nullptr).empty());
  EXPECT_EQ(TBSON::BSONArrayFromBytes({})->Count(), 0);
}

TEST(BSONBinary, ReadValuesTakeTheirDocumentedForms) {
  // Booleans are true only for the byte 1; date-times drop their milliseconds; subtype 4 stays 4.
  TRef<IBSONObject> object =
      TBSON::BSONObjectFromBytes(Document("08 62 00 02  09 64 00 DC 05 00 00 00 00 00 00  05 67 00 10 00 00 "
                                          "00 04 C0 EE 6F 5E 29 8D 4E D8 AE FA 32 4D 51 68 D1 7E"
                                          "  11 74 00 07 00 00 00 8A 51 01 00  10 30 00 01 00 00 00"));
  ASSERT_EQ(object->Count(), 5);
  EXPECT_FALSE(object->Values("b")->AsBoolean());
  EXPECT_EQ(object->Values("d")->AsDateTime(), kUnixEpoch + 1.0 / 86400);
  EXPECT_EQ(object->Values("g")->AsGUID(), SampleGuid());
  // A subtype 4 value reads back as the same GUID and prints in braces.
  EXPECT_EQ(object->Values("g")->ToString(), "\"g\" : \"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\"");
  const TBSONTimestamp stamp = object->Values("t")->AsTimestamp();
  EXPECT_EQ(stamp.Increment, 7);
  EXPECT_EQ(TimeStampToDateTime(stamp.Timestamp), kUnixEpoch + 1 + 10.0 / 86400);
  // An array read from bytes keeps the names it was written with.
  TRef<IBSONArray> array = TBSON::BSONArrayFromBytes(Document("10 30 00 01 00 00 00 10 31 00 02 00 00 00"));
  // The second item keeps the name "1" it was read with, and writing reproduces the input bytes.
  EXPECT_EQ(array->Items(1)->Name(), "1");
  EXPECT_EQ(BytesHex(TBSON::BSONArrayToBytes(array)),
            BytesHex(Document("10 30 00 01 00 00 00 10 31 00 02 00 00 00")));
}

TEST(BSONBinary, ElementsWithoutAModelAreSkippedOrKept) {
  // Undefined, DB reference, symbol, code with scope and decimal are read and dropped; regular
  // expressions, code, min and max keys stay and are written back as read.
  const std::string kept = "0B 72 00 61 2A 00 69 00  0D 6A 00 02 00 00 00 78 00  FF 6D 00  7F 4D 00";
  const std::string dropped =
      "06 75 00  0C 72 00 02 00 00 00 78 00 01 02 03 04 05 06 07 08 09 0A 0B 0C  0E 73 00 02 00 00 00 79 00"
      "  0F 63 00 16 00 00 00 02 00 00 00 7A 00 0C 00 00 00 10 71 00 05 00 00 00 00"
      "  13 64 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
  TRef<IBSONObject> object =
      TBSON::BSONObjectFromBytes(Document("10 61 00 01 00 00 00 " + dropped + " " + kept));
  // The dropped elements must be skipped by their exact sizes, or the kept ones after them would
  // not parse; a regular expression prints its pattern and then its options, and min and max keys
  // print as null.
  EXPECT_EQ(object->ToString(),
            "{\"a\" : 1, \"r\" : \"a*\" \"i\", \"j\" : \"x\", \"m\" : null, \"M\" : null}");
  // Rewriting gives "a" and the kept elements only, in their original bytes.
  EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(object)), BytesHex(Document("10 61 00 01 00 00 00 " + kept)));
}

TEST(BSONBinary, CorruptInputRaisesAndKeepsWhatWasRead) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
    int32_t CountAfter;
  };
  const TCase cases[] = {
      {"declared length beyond the stream", HexBytes("0D 00 00 00 10 61 00 01 00 00 00 00"),
       "Ошибка в структуре данных BSON.", 0},
      {"nested length beyond the stream",
       HexBytes("1A 00 00 00 10 61 00 01 00 00 00 03 62 00 FF 00 00 00 10 63 00 02 00 00 00 00 00"),
       "Ошибка в структуре данных BSON.", 1},
      {"unknown element code", Document("10 61 00 01 00 00 00 14 62 00"), "unimplemented element handler 20",
       1},
      {"string longer than the stream", Document("10 61 00 01 00 00 00 02 62 00 FF FF FF 7F 41 00"),
       "Stream read error", 1},
      {"binary count beyond the stream", Document("05 62 00 FF FF FF 7F 00 01"), "Stream read error", 0},
      {"negative binary count", Document("05 62 00 FF FF FF FF 00 01"), "Stream read error", 0},
      {"no terminating zero", HexBytes("0B 00 00 00 10 61 00 01 00 00 00"), "Stream read error", 1},
  };
  for (const TCase& c : cases) {
    TRef<IBSONObject> object = TBSON::CreateBSONObject();
    // Each case starts from an object holding "old"; CountAfter shows that reading clears it first
    // and keeps the elements read before the error, such as "a" in the nested-length case.
    object->AddInteger("old", 0);
    TBytesStream stream(c.Bytes);
    // The message must match exactly, so a change in the reader's texts shows up here.
    EXPECT_EQ(MessageOf<Exception>([&] { object->ReadStream(stream); }), c.Message) << c.Name;
    EXPECT_EQ(object->Count(), c.CountAfter) << c.Name;
  }
  // A negative string length fails the reader's consistency check, which names its unit.
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  TBytesStream negative(Document("10 61 00 01 00 00 00 02 62 00 FE FF FF FF"));
  const std::string message = MessageOf<EAssertionFailed>([&] { object->ReadStream(negative); });
  // rfind from position 0 matches only at the start, so this is a prefix test that ignores the
  // line number.
  EXPECT_EQ(message.rfind("Assertion failure (BSON.cpp, line ", 0), 0u) << message;
  EXPECT_EQ(object->Count(), 1);
  // A declared length smaller than the real one is accepted.
  EXPECT_EQ(TBSON::BSONObjectFromBytes(HexBytes("05 00 00 00 10 61 00 01 00 00 00 00"))->Count(), 1);
}

TEST(BSONBinary, EveryCutOfADocumentRaises) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  object->AddString("s", "текст");
  object->AddGUID("g", SampleGuid());
  object->AddArray("a", nullptr)->AddObject(nullptr)->AddDateTime("d", kUnixEpoch);
  object->AddTimestamp("t", TBSONTimestamp());
  // The document mixes a string, a GUID, a nested array and object, a date-time and a timestamp,
  // so the cuts fall inside every one of these kinds.
  const TBytes bytes = TBSON::BSONObjectToBytes(object);
  // The declared length is made to match the cut, so that reading goes on into the elements.
  for (size_t length = 1; length < bytes.size(); ++length) {
    // The cut keeps the first length bytes; lengths 1 to 3 cut into the length field itself, whose
    // kept bytes are patched too.
    TBytes cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
    for (size_t b = 0; b < 4 && b < length; ++b)
      cut[b] = static_cast<uint8_t>(length >> (8 * b));
    // Every prefix must raise and never read as a shorter valid document.
    EXPECT_THROW(TBSON::BSONObjectFromBytes(cut), Exception) << length;
  }
}

TEST(BSONBinary, NestingBeyondTheLimitRaises) {
  // 600 nested objects, each named "a": read recursively, they must end in an error, not a crash.
  const int depth = 600;
  TBytes bytes;
  std::vector<size_t> starts;
  // First pass: each level gets a four-byte placeholder for its length and, except for the
  // innermost, the header of its child document named "a".
  for (int i = 0; i < depth; ++i) {
    starts.push_back(bytes.size());
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    if (i + 1 < depth) bytes.insert(bytes.end(), {3, 'a', 0});
  }
  // Second pass, from the innermost level outward: each level gets its terminator, and its length
  // becomes the bytes from its start to the current end, so the innermost is 4 + 1 = 5 and the
  // next 4 + 3 + 5 + 1 = 13.
  for (int i = depth - 1; i >= 0; --i) {
    bytes.push_back(0);
    const auto length = static_cast<uint32_t>(bytes.size() - starts[static_cast<size_t>(i)]);
    for (int b = 0; b < 4; ++b)
      bytes[starts[static_cast<size_t>(i)] + b] = static_cast<uint8_t>(length >> (8 * b));
  }
  // Reading 600 levels deep must stop with the structure error.
  EXPECT_EQ(MessageOf<Exception>([&] { TBSON::BSONObjectFromBytes(bytes); }),
            "Ошибка в структуре данных BSON.");
}

TEST(BSONBinary, TextsWithAZeroByteAreNotWritten) {
  // A zero byte would end an element name or a regular expression early and shift what follows.
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  // The name is built with an explicit length so that the zero byte stays inside it; names are
  // written zero-terminated, so writing raises.
  object->AddInteger(std::string("a\0b", 3), 1);
  EXPECT_THROW(TBSON::BSONObjectToBytes(object), EBSONException);
  TRef<IBSONObject> text = TBSON::CreateBSONObject();
  text->AddString("s", std::string("a\0b", 3));
  // A string value carries its length, 4 for three bytes plus the terminator, so its inner zero is
  // written unchanged.
  EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(text)), BytesHex(Document("02 73 00 04 00 00 00 61 00 62 00")));
}

TEST(BSONBinary, FilesRoundTripAndAFailedSaveKeepsTheOldFile) {
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/bson_file_test.bson";
  TRef<IBSONArray> array = TBSON::ToBSONArray({"один", "два"}, false);
  TBSON::SaveToFile(array.Get(), fileName);
  EXPECT_EQ(TBSON::ToStringArray(TBSON::LoadBSONArrayFromFile(fileName)),
            (std::vector<std::string>{"один", "два"}));

  // A GUID value cut to 3 bytes cannot be written: the file keeps the array.
  TRef<IBSONObject> broken = TBSON::CreateBSONObject();
  broken->AddGUID("g", SampleGuid())->SetAsBinary({1, 2, 3});
  // The failed save raises, and loading still gives the two-string array.
  EXPECT_THROW(TBSON::SaveToFile(broken.Get(), fileName), EArgumentException);
  EXPECT_EQ(TBSON::LoadBSONArrayFromFile(fileName)->Count(), 2);
  // Saving nullptr leaves the file as it was, and the array's bytes also load as an object with
  // two elements.
  TBSON::SaveToFile(nullptr, fileName);
  EXPECT_EQ(TBSON::LoadBSONObjectFromFile(fileName)->Count(), 2);
  std::remove(fileName.c_str());
  // Once the file is removed, loading raises EFOpenError.
  EXPECT_THROW(TBSON::LoadBSONObjectFromFile(fileName), EFOpenError);
}

// ---- Model ----

TEST(BSONModel, TypedAccessConvertsOrRaises) {
  struct TCase {
    const char* Name;
    std::function<TRef<IBSONValue>()> Make;
    std::function<void(IBSONValue&)> Access;
    const char* Message; // nullptr: no error
  };
  // The factories make a fresh value for each case, so a setter in one case cannot affect another.
  auto null = [] { return TBSON::Null(); };
  auto integer = [] { return TBSON::IntValue(7); };
  auto text = [] { return TBSON::StringValue("x"); };
  // Null reads as the zero or empty value of most types and gives the default to the Def getters,
  // but AsTimestamp and the setters raise. A non-null value of another type raises even from a Def
  // getter. AsDouble widens an integer, and AsObjectID and AsBSONObject give an empty result
  // without raising.
  const TCase cases[] = {
      {"null AsInteger", null, [](IBSONValue& v) { EXPECT_EQ(v.AsInteger(), 0); }, nullptr},
      {"null AsString", null, [](IBSONValue& v) { EXPECT_EQ(v.AsString(), ""); }, nullptr},
      {"null AsGUID", null, [](IBSONValue& v) { EXPECT_EQ(v.AsGUID(), TGUID()); }, nullptr},
      {"null AsStringDef", null, [](IBSONValue& v) { EXPECT_EQ(v.AsStringDef("d"), "d"); }, nullptr},
      {"null AsBooleanDef", null, [](IBSONValue& v) { EXPECT_TRUE(v.AsBooleanDef(true)); }, nullptr},
      {"null AsTimestamp", null, [](IBSONValue& v) { v.AsTimestamp(); },
       "Ошибка преобразования типа: TBSONTimeStamp"},
      {"null SetAsInteger", null, [](IBSONValue& v) { v.SetAsInteger(1); },
       "Ошибка преобразования типа: Integer"},
      {"string AsInteger", text, [](IBSONValue& v) { v.AsInteger(); }, "Ошибка преобразования типа: Integer"},
      {"string AsStringDef", text, [](IBSONValue& v) { EXPECT_EQ(v.AsStringDef("d"), "x"); }, nullptr},
      {"integer AsStringDef", integer, [](IBSONValue& v) { v.AsStringDef("d"); },
       "Ошибка преобразования типа: String"},
      {"integer SetAsString", integer, [](IBSONValue& v) { v.SetAsString("y"); },
       "Ошибка преобразования типа: string"},
      {"integer AsInt64", integer, [](IBSONValue& v) { v.AsInt64(); }, "Ошибка преобразования типа: Int64"},
      {"integer AsDouble", integer, [](IBSONValue& v) { EXPECT_EQ(v.AsDouble(), 7.0); }, nullptr},
      {"integer SetAsDouble", integer, [](IBSONValue& v) { v.SetAsDouble(1); },
       "Ошибка преобразования типа: Double"},
      {"integer AsBinary", integer, [](IBSONValue& v) { v.AsBinary(); },
       "Ошибка преобразования типа: TBytes"},
      {"integer AsDateTime", integer, [](IBSONValue& v) { v.AsDateTime(); },
       "Ошибка преобразования типа: TDateTime"},
      {"integer AsBoolean", integer, [](IBSONValue& v) { v.AsBoolean(); },
       "Ошибка преобразования типа: Boolean"},
      {"integer AsObjectID", integer, [](IBSONValue& v) { EXPECT_EQ(v.AsObjectID(), TBSONObjectID()); },
       nullptr},
      {"integer AsBSONObject", integer, [](IBSONValue& v) { EXPECT_FALSE(v.AsBSONObject()); }, nullptr},
      {"binary AsGUID of 3 bytes",
       [] {
         return TBSON::BinaryValue({1, 2, 3});
       },
       [](IBSONValue& v) { v.AsGUID(); }, "Byte array for GUID must be exactly 16 bytes long"},
  };
  for (const TCase& c : cases) {
    TRef<IBSONValue> value = c.Make();
    // A case passes when the caught message matches or, for nullptr, when nothing is thrown;
    // EXPECT checks inside Access add their own failures.
    const std::string message = MessageOf<Exception>([&] { c.Access(*value); });
    EXPECT_EQ(message, c.Message ? c.Message : "<no exception>") << c.Name;
  }
}

TEST(BSONModel, GUIDsKeepTheirValueThroughSubtype3ButNotAsSubtype4Bytes) {
  // A value made from a GUID keeps it exactly.
  TRef<IBSONValue> guid = TBSON::GUIDValue(SampleGuid());
  EXPECT_EQ(guid->AsGUID(), SampleGuid());
  TRef<IBSONObject> object = TBSON::BSONObjectFromBytes(
      Document("05 67 00 10 00 00 00 04 " + BytesHex(TGUIDEx::ToByteArray(SampleGuid(), geLittleEndian))));
  EXPECT_NE(object->Values("g")->AsGUID(), SampleGuid());
}

TEST(BSONModel, ObjectIDFromText) {
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  // Each of the twelve decimal digits becomes one byte.
  EXPECT_EQ(array->AddObjectID("012345678901")->AsObjectID(),
            (TBSONObjectID{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  // A 24-character hex text is not taken as hex; the result equals a default-constructed ID.
  EXPECT_EQ(array->AddObjectID("0123456789ABCDEF01234567")->AsObjectID(), TBSONObjectID());
  // A non-digit character raises EConvertError and adds no item, so the array keeps two.
  EXPECT_EQ(MessageOf<EConvertError>([&] { array->AddObjectID("01234567890Ж"); }),
            "'Ж' is not a valid integer value");
  EXPECT_EQ(array->Count(), 2);
  // Array items have an empty name, and the ID prints as twelve bytes of two hex digits each.
  EXPECT_EQ(array->Items(0)->ToString(), "\"\" : ObjectID(\"000102030405060708090001\")");
}

TEST(BSONModel, AddingByNameKeepsNamesUniqueAndTheSharedNullUnnamed) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  object->AddInteger("a", 1);
  // Adding a value and adding a document under an existing name both raise.
  EXPECT_EQ(MessageOf<Exception>([&] { object->AddString("a", "x"); }), "Свойство с именем a уже существует");
  EXPECT_EQ(MessageOf<Exception>([&] { object->AddObject("a", nullptr); }),
            "Свойство с именем a уже существует");

  // A missing name gives a null value with an empty name; adding it under x and y does not rename
  // it.
  TRef<IBSONValue> missing = object->Values("missing");
  EXPECT_TRUE(missing->IsNull());
  EXPECT_EQ(missing->Name(), "");
  object->Add("x", missing);
  object->SetValues("y", missing);
  EXPECT_EQ(object->Values("nothing")->Name(), "");
  EXPECT_EQ(object->ToString(), "{\"a\" : 1, \"x\" : null, \"y\" : null}");
  // any other null value goes in itself, as every value does
  TRef<IBSONValue> ownNull = TBSON::CreateBSONObject()->AddNull("n");
  object->SetValues("z", ownNull);
  EXPECT_EQ(object->Values("z").Get(), ownNull.Get());
  EXPECT_EQ(ownNull->Name(), "z");
  object->Remove("z");

  // The value itself goes in and takes the name; values are not linked to one document.
  TRef<IBSONValue> shared = TBSON::StringValue("s");
  TRef<IBSONObject> other = TBSON::CreateBSONObject();
  object->Add("s1", shared);
  other->Add("s2", shared);
  shared->SetAsString("changed");
  // After z is removed the items are a, x, y and s1, so index 3 is s1, and it shows the change
  // made to shared, the same value other holds as s2.
  EXPECT_EQ(object->Items(3)->AsString(), "changed");

  // Out-of-range indexes and unknown names are ignored by Delete and Remove.
  object->Delete(-1);
  object->Delete(99);
  object->Remove("nothing");
  EXPECT_EQ(object->Count(), 4);
  object->Remove("x");
  // Removing x shifts y from index 2 to 1.
  EXPECT_EQ(object->IndexOf("y"), 1);
  EXPECT_FALSE(object->HasProperty("x"));
  // Three items remain, so Items(4) raises EListError.
  EXPECT_THROW(object->Items(4), EListError);
}

TEST(BSONModel, SettingValuesReplacesOnlyLikeTypes) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  object->AddInteger("i", 1);
  object->AddNull("n");
  // A value of the same type replaces the old one, a null takes a value of any type, and a new
  // name is added at the end.
  object->SetValues("i", TBSON::IntValue(2));
  object->SetValues("n", TBSON::StringValue("now text"));
  object->SetValues("new", TBSON::BooleanValue(true));
  // An integer cannot be replaced by a string, and the failed call leaves "i" at 2.
  EXPECT_EQ(MessageOf<EInvalidCast>([&] { object->SetValues("i", TBSON::StringValue("x")); }),
            "Неприводимые типы. Присвоение невозможно");
  EXPECT_EQ(object->ToString(), "{\"i\" : 2, \"n\" : \"now text\", \"new\" : true}");
}

TEST(BSONModel, DocumentsAreLinkedOnceAndNeverIntoThemselves) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  TRef<IBSONObject> d = TBSON::CreateBSONObject();
  object->AddObject("a", d);
  const char* const linked = "Ошибка добавления объекта: добавляемая BSON-сущность уже принадлежит другому "
                             "BSON-объекту или BSON-массиву";
  EXPECT_EQ(MessageOf<EBSONAlreadyLinkedException>([&] { object->AddObject("b", d); }), linked);
  EXPECT_EQ(MessageOf<EBSONAlreadyLinkedException>([&] { TBSON::ObjectValue(d); }), linked);
  EXPECT_EQ(object->AddObject("b", d->Clone())->Count(), 0);
  // Deleting "a" does not release d, which still counts as linked.
  object->Delete(0);
  EXPECT_THROW(object->AddObject("c", d), EBSONAlreadyLinkedException);
  // Documents made for a value, by an add or by reading, belong to it as well.
  TRef<IBSONObject> made = object->AddObject("m", nullptr);
  EXPECT_THROW(object->AddObject("c", made), EBSONAlreadyLinkedException);
  TRef<IBSONObject> read = TBSON::BSONObjectFromBytes(Document("03 6B 00 05 00 00 00 00"));
  // The nested document made while reading belongs to its value too.
  EXPECT_THROW(object->AddObject("c", read->Values("k")->AsBSONObject()), EBSONAlreadyLinkedException);
  // Only "b" and "m" were added.
  EXPECT_EQ(object->Count(), 2);

  const char* const itself = "Ошибка добавления: BSON-объект или BSON-массив не может содержать сам себя";
  TRef<IBSONObject> loop = TBSON::CreateBSONObject();
  // A document can hold itself neither directly, nor through a holder value, nor through an array
  // whose item holds that holder.
  EXPECT_EQ(MessageOf<EBSONException>([&] { loop->AddObject("self", loop); }), itself);
  TRef<IBSONObject> inner = TBSON::CreateBSONObject();
  TRef<IBSONValue> holder = TBSON::ObjectValue(inner);
  inner->AddObject("x", nullptr);
  // holder wraps inner, so adding holder to inner would put inner inside itself.
  EXPECT_EQ(MessageOf<EBSONException>([&] { inner->Add("h", holder); }), itself);
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  // The array's object is a clone of x, and it holds holder; adding the array to inner would close
  // a loop through holder.
  array->AddObject(inner->Values("x")->AsBSONObject()->Clone())->Add("h", holder);
  EXPECT_EQ(MessageOf<EBSONException>([&] { inner->AddArray("a", array); }), itself);
  // The failed adds leave inner with only x, and loop empty.
  EXPECT_EQ(inner->Count(), 1);
  EXPECT_EQ(loop->Count(), 0);
}

TEST(BSONModel, ClonesAndDocumentSettersCopyDeeply) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  TRef<IBSONObject> child = object->AddObject("c", nullptr);
  child->AddInteger("n", 1);
  // Clone copies deeply, so "m", added to child afterwards, does not appear in the copy.
  TRef<IBSONObject> copy = object->Clone();
  child->AddInteger("m", 2);
  EXPECT_EQ(copy->ToString(), "{\"c\" : {\"n\" : 1}}");
  EXPECT_EQ(object->Values("c")->Clone()->ToString(), "\"c\" : {\"n\" : 1, \"m\" : 2}");

  TRef<IBSONValue> holder = TBSON::ObjectValue(nullptr);
  // SetAsBSONObject takes a copy, so clearing child leaves the holder's two items.
  holder->SetAsBSONObject(child);
  child->Clear();
  EXPECT_EQ(holder->AsBSONObject()->Count(), 2);
  holder->AsBSONObject()->AddNull("z");
  EXPECT_EQ(holder->AsBSONObject()->Count(), 3);
  // Setting nullptr gives an empty document, not a null, and it writes as an embedded empty
  // document of length 5.
  holder->SetAsBSONObject(nullptr);
  EXPECT_EQ(holder->AsBSONObject()->Count(), 0);
  TRef<IBSONObject> wrapper = TBSON::CreateBSONObject();
  wrapper->Add("h", holder);
  EXPECT_EQ(BytesHex(TBSON::BSONObjectToBytes(wrapper)), BytesHex(Document("03 68 00 05 00 00 00 00")));

  // A deep copy is a new document that nobody holds yet: it may be placed into a holder of its own.
  child->AddInteger("k", 3);
  holder->SetAsBSONObject(child);
  // The holder's copy is unlinked until it is placed here, and the clone is as well; object's "c"
  // is child itself, so its clone shows k too.
  wrapper->AddObject("set", holder->AsBSONObject());
  wrapper->AddObject("clone", object->Values("c")->Clone()->AsBSONObject());
  EXPECT_EQ(wrapper->Values("set")->AsBSONObject()->ToString(), "{\"k\" : 3}");
  EXPECT_EQ(wrapper->Values("clone")->AsBSONObject()->ToString(), "{\"k\" : 3}");
}

TEST(BSONModel, TextForm) {
  TRef<IBSONObject> object = TBSON::CreateBSONObject();
  object->AddDouble("d", 0.1);
  object->AddString("s", "q\"\\/\b\t\n\f\r\x01 Ж");
  object->AddBoolean("b", true);
  object->AddNull("n");
  object->AddInt64("l", -5000000000LL);
  object->AddObject("o", nullptr)->AddInteger("a", 1);
  TRef<IBSONArray> array = object->AddArray("a", nullptr);
  array->AddInteger(1);
  array->AddInteger(2);
  object->AddBinary("x", {0x01, 0xAB});
  object->AddGUID("g", SampleGuid());
  object->AddDateTime("t", kUnixEpoch + 1.0 / 86400);
  EXPECT_EQ(object->ToString(),
            "{\"d\" : 0.1, \"s\" : \"q\\\"\\\\/\\b\\t\\n\\f\\r\\u0001 Ж\", \"b\" : true, \"n\" : null, "
            "\"l\" : -5000000000, \"o\" : {\"a\" : 1}, \"a\" : [ 1,  2], \"x\" : \"01AB\", "
            "\"g\" : \"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\", \"t\" : 01.01.1970 00:00:01}");
  EXPECT_EQ(array->ToString(), "[ 1,  2]");
  // Array items print their content whatever their names hold.
  EXPECT_EQ(TBSON::BSONArrayFromBytes(Document("10 61 3A 62 00 01 00 00 00"))->ToString(), "[ 1]");
  EXPECT_EQ(TBSON::CreateBSONArray()->ToString(), "[]");
}

TEST(BSONModel, ClearResetsEveryClass) {
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  // Clear resets each value to the empty value of its own type: strings and binaries print as "",
  // booleans as false and arrays as [].
  array->AddString("x")->Clear();
  array->AddBinary({1})->Clear();
  array->AddBoolean(true)->Clear();
  array->AddArray(nullptr)->AddNull();
  array->Items(3)->Clear();
  TRef<IBSONValue> stamp = array->AddTimestamp(TBSONTimestamp::Create({5, 5}, 5));
  stamp->Clear();
  // A cleared timestamp holds the time stamp of date-time 0 with increment 0, which prints as
  // 30.12.1899.
  EXPECT_TRUE(stamp->AsTimestamp().IsEqual(TBSONTimestamp::Create(DateTimeToTimeStamp(0), 0)));
  EXPECT_EQ(array->ToString(), "[ \"\",  \"\",  false,  [],  30.12.1899]");
}

TEST(BSONModel, StringArrays) {
  // With true, an empty list gives no array at all; with false, it gives an empty array.
  EXPECT_FALSE(TBSON::ToBSONArray({}, true));
  EXPECT_EQ(TBSON::ToBSONArray({}, false)->Count(), 0);
  TRef<IBSONArray> array = TBSON::ToBSONArray({"a", "б"}, true);
  array->AddNull();
  // Null items read as "".
  EXPECT_EQ(TBSON::ToStringArray(array), (std::vector<std::string>{"a", "б", ""}));
  EXPECT_TRUE(TBSON::ToStringArray(nullptr).empty());
  array->AddInteger(1);
  // An item that is neither a string nor null raises.
  EXPECT_THROW(TBSON::ToStringArray(array), EBSONTypeConvertException);
  // CreateByType rejects 20, the same code the reader reports as unimplemented.
  EXPECT_THROW(TBSONValue::CreateByType("x", 20), EBSONException);
}

TEST(BSONModel, TimeStampsOfDateTimes) {
  // TTimeStamp holds the milliseconds of the day, then a day number in which date-time 0 is day
  // 693594.
  EXPECT_EQ(DateTimeToTimeStamp(0), (TTimeStamp{0, 693594}));
  // Half a day is 43200000 ms, and 1970 is day 693594 + 25569 = 719163.
  EXPECT_EQ(DateTimeToTimeStamp(kUnixEpoch + 0.5), (TTimeStamp{43200000, 719163}));
  // For a negative date-time the whole part counts days back and the fraction is the time of day,
  // whatever its sign: -1.25 is the day before day 0 at six hours, 21600000 ms.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25), (TTimeStamp{21600000, 693593}));
  // Converting back gives -1.25 again.
  EXPECT_EQ(TimeStampToDateTime(TTimeStamp{21600000, 693593}), -1.25);
}

} // namespace
