/*
 * Checks TValueList, a list of numbered slots that each hold a variant, a nested list or nothing,
 * and its binary form: a compact slot count, one coded entry per slot and an end code, with nested
 * lists repeating that shape. SavedHex and Loaded turn a list into hex text and back, so cases
 * compare golden hex strings and then read them back for a round trip. Other tests cover slot
 * access, Cleanup, deep Assign, the exact messages for damaged streams and unsupported kinds, and
 * which TValueType strategy FromValue picks.
 */
#include <functional>

#include <gtest/gtest.h>

#include "KorvanLib/Serial/ValueLists.h"
#include "tests/QelLib/ExceptionMessages.h"
#include "tests/QelLib/HexBytes.h"

namespace {

// Hex of what SaveToStream writes; unlike SaveToBytes, it keeps the count and end code of an empty
// list.
std::string SavedHex(const TValueList& aList) {
  TMemoryStream stream;
  aList.SaveToStream(stream);
  return BytesHex(stream.Bytes());
}

TRef<TValueList> Loaded(const std::string& aHex) {
  TRef<TValueList> list = MakeRef<TValueList>();
  list->LoadFromBytes(HexBytes(aHex));
  return list;
}

TEST(ValueLists, GoldenBytesOfEveryValueKind) {
  const struct {
    TVariant Value;
    const char* Entry;
  } cases[] = {
      {TVariant::Null(), "01"},
      {TVariant(int16_t{-2}), "02 FE FF"},
      {TVariant(int32_t{5}), "03 05 00 00 00"},
      {TVariant(1.5f), "04 00 00 C0 3F"},
      {TVariant(-2.0), "05 00 00 00 00 00 00 00 C0"},
      {TVariant::CurrencyScaled(125000), "06 48 E8 01 00 00 00 00 00"},
      {TVariant::Date(2.0), "07 00 00 00 00 00 00 00 40"},
      {TVariant("Ab"), "08 02 41 00 62 00"},
      {TVariant("Ab", VT_ANSISTRING), "08 02 41 00 62 00"},
      {TVariant("Ж", VT_BSTR), "08 01 16 04"},
      {TVariant(true), "0B FF FF"},
      {TVariant(false), "0B 00 00"},
      {TVariant(int8_t{-1}), "10 FF"},
      {TVariant(uint8_t{200}), "11 C8"},
      {TVariant(uint16_t{0xABCD}), "12 CD AB"},
      {TVariant(uint32_t{0x80000000u}), "13 00 00 00 80"},
      {TVariant(int64_t{-3}), "14 FD FF FF FF FF FF FF FF"},
      {TVariant::ByteArray("\x01\x02\x03", 3), "A0 11 03 01 02 03"},
      {TVariant::ByteArray(nullptr, 0), "A0 11 00"},
  };
  for (const auto& c : cases) {
    TRef<TValueList> list = MakeRef<TValueList>();
    list->SetVariant(0, c.Value);
    // Each golden form is a one-slot list: count 01, the entry, end code 20; for example, int32 5
    // gives "01 03 05 00 00 00 20".
    const std::string golden = std::string("01 ") + c.Entry + " 20";
    EXPECT_EQ(SavedHex(*list), golden) << c.Entry;

    TRef<TValueList> back = Loaded(golden);
    ASSERT_EQ(back->Count(), 1);
    const TVariant read = back->GetVariant(0);
    // Every string kind is written with code 08, so ANSI and BSTR values come back as VT_USTRING;
    // other kinds keep their type.
    const TVarType expectedType = c.Value.IsString() ? TVarType{VT_USTRING} : c.Value.VarType();
    EXPECT_EQ(read.VarType(), expectedType) << c.Entry;
    EXPECT_TRUE(c.Value.IsNull() ? read.IsNull() : VarSameValue(read, c.Value)) << c.Entry;
  }
}

TEST(ValueLists, ListFormsAndCompactCounts) {
  TRef<TValueList> list = MakeRef<TValueList>();
  // An empty list saves to no bytes through SaveToBytes, yet SaveToStream still writes count 00
  // and the end code.
  EXPECT_TRUE(list->SaveToBytes().empty());
  EXPECT_EQ(SavedHex(*list), "00 20");

  list->EnsureList(0);
  // Trace: outer count 01, code 22 for a list entry, nested count 00, nested end 20, outer end 20.
  EXPECT_EQ(SavedHex(*list), "01 22 00 20 20");
  TRef<TValueList> back = Loaded("01 22 00 20 20");
  ASSERT_EQ(back->Count(), 1);
  ASSERT_NE(back->GetList(0), nullptr);
  EXPECT_EQ(back->GetList(0)->Count(), 0);

  // A nested list ends with its own end code, so the parent's next entry follows it.
  back = Loaded("03 22 01 03 07 00 00 00 20 00 11 09 20");
  ASSERT_EQ(back->Count(), 3);
  EXPECT_EQ(back->GetList(0)->GetInteger(0), 7);
  // Entry code 00 marks an empty slot.
  EXPECT_FALSE(back->HasValue(1));
  EXPECT_EQ(back->GetInteger(2), 9);

  // Counts up to 127 take one byte. Larger ones set the high bit of the first byte and spread the
  // value over two bytes: 200 = 0x00C8 gives 80 C8 and 32511 = 0x7EFF gives FE FF. Beyond that, FF
  // leads four little-endian bytes: 40000 = 0x9C40 gives FF 40 9C 00 00.
  const struct {
    int32_t Slots;
    const char* Prefix;
  } counts[] = {{127, "7F"}, {128, "80 80"}, {200, "80 C8"}, {32511, "FE FF"}, {40000, "FF 40 9C 00 00"}};
  for (const auto& c : counts) {
    TRef<TValueList> wide = MakeRef<TValueList>();
    wide->SetVariant(c.Slots - 1, TVariant::Null());
    const std::vector<uint8_t> bytes = wide->SaveToBytes();
    const std::string prefix = c.Prefix;
    // (size + 1) / 3 turns the prefix text into its byte count; "80 C8" has 5 characters, so 2
    // bytes.
    EXPECT_EQ(BytesHex(bytes, (prefix.size() + 1) / 3), prefix);
    // Each empty slot and the final null take one byte, so 200 slots give 2 + 200 + 1 = 203 bytes.
    EXPECT_EQ(bytes.size(), (prefix.size() + 1) / 3 + c.Slots + 1);
    TRef<TValueList> read = MakeRef<TValueList>();
    read->LoadFromBytes(bytes);
    EXPECT_EQ(read->Count(), c.Slots);
    EXPECT_TRUE(read->GetVariant(c.Slots - 1).IsNull());
  }
}

TEST(ValueLists, DeepRoundTripAndAssign) {
  TRef<TValueList> list = MakeRef<TValueList>();
  list->SetVariant(0, TVariant("текст"));
  list->SetBytes(2, {0, 255});
  TValueList* nested = list->EnsureList(3);
  nested->SetVariant(1, TVariant(int64_t{1} << 40));
  nested->EnsureList(0)->SetBoolean(0, true, false);

  TRef<TValueList> copy = MakeRef<TValueList>();
  copy->Assign(list.Get());
  EXPECT_EQ(copy->SaveToBytes(), list->SaveToBytes());
  EXPECT_NE(copy->GetList(3), list->GetList(3)); // deep copy
  // Because Assign copies the whole tree, changing the source's nested list afterwards leaves the
  // copy holding 2^40.
  nested->SetVariant(1, TVariant(1));
  EXPECT_EQ(copy->GetList(3)->GetInt64(1), int64_t{1} << 40);

  TRef<TValueList> back = MakeRef<TValueList>();
  back->LoadFromBytes(copy->SaveToBytes());
  EXPECT_EQ(back->GetString(0), "текст");
  EXPECT_EQ(back->GetBytes(2), (std::vector<uint8_t>{0, 255}));
  EXPECT_TRUE(back->GetList(3)->GetList(0)->GetBoolean(0));
  EXPECT_EQ(back->SaveToBytes(), copy->SaveToBytes());

  // Assigning a list to itself keeps its four slots, while Assign(nullptr) clears it.
  copy->Assign(copy.Get());
  EXPECT_EQ(copy->Count(), 4);
  copy->Assign(nullptr);
  EXPECT_EQ(copy->Count(), 0);
}

TEST(ValueLists, SlotAccessAndCleanup) {
  TRef<TValueList> list = MakeRef<TValueList>();
  list->SetVariant(3, TVariant(5));
  EXPECT_EQ(list->Count(), 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(list->HasValue(i));
  EXPECT_TRUE(list->HasValue(3));
  EXPECT_FALSE(list->HasValue(9));
  // An index past the end yields an unassigned variant without growing the list; empty slots give
  // the supplied default, or 0, "", false or no bytes from the typed getters.
  EXPECT_TRUE(list->GetVariant(9).IsEmpty());
  EXPECT_EQ(list->GetVariant(1, TVariant(8)).AsInteger(), 8);
  EXPECT_EQ(list->GetInteger(1), 0);
  EXPECT_EQ(list->GetString(7), "");
  EXPECT_FALSE(list->GetBoolean(0));
  EXPECT_TRUE(list->GetBytes(0).empty());
  EXPECT_EQ(list->GetString(3), "5");
  EXPECT_EQ(list->GetInt64(3), 5);

  // Asking for a list where a variant is stored raises an error naming the index, while TryGetList
  // answers null.
  EXPECT_EQ(MessageOf([&] { list->GetList(3); }),
            "Attempt to get list at index [3], while value is variant (TValueList.GetList).");
  EXPECT_EQ(list->TryGetList(3), nullptr);
  EXPECT_EQ(MessageOf([&] { list->GetBytes(3); }),
            "Внутренняя ошибка: ожидается двоичный блок в позиции [3] (TValueList.GetBytes).");

  list->SetVariant(3, TVariant("x"));
  EXPECT_EQ(list->GetString(3), "x");
  TValueList* nested = list->EnsureList(3); // replaces the Variant
  EXPECT_EQ(list->EnsureList(3), nested);
  EXPECT_EQ(MessageOf([&] { list->GetVariant(3); }),
            "Attempt to get variant at index [3], while value is list (TValueList.GetVariant).");
  EXPECT_FALSE(list->HasValue(3)); // a nested list without slots holds no value

  list->SetVariant(1, TVariant(true));
  list->SetBoolean(1, false, false);
  EXPECT_EQ(list->Count(), 4);
  EXPECT_FALSE(list->HasValue(1));
  // SetEmpty past the end does not grow the list.
  list->SetEmpty(10);
  EXPECT_EQ(list->Count(), 4);

  // Cleanup drops trailing empties (the empty nested list counts as empty) and empties inner ones.
  list->SetVariant(0, TVariant(1));
  nested->SetVariant(2, TVariant()); // an unassigned value only empties
  EXPECT_EQ(nested->Count(), 0);
  list->Cleanup();
  // Slots 1 and 2 are empty and slot 3 is an empty nested list, so all three trailing slots go and
  // only slot 0 remains.
  EXPECT_EQ(list->Count(), 1);

  TRef<TValueList> inner = MakeRef<TValueList>();
  inner->SetVariant(0, TVariant(1));
  TValueList* deep = inner->EnsureList(2);
  deep->SetVariant(1, TVariant::Null());
  deep->EnsureList(3);
  inner->SetVariant(4, TVariant(2));
  inner->Cleanup();
  // Slot 4 holds 2, so all five slots stay; deep loses its empty slot 2 and empty nested list at
  // slot 3.
  EXPECT_EQ(inner->Count(), 5);
  EXPECT_EQ(deep->Count(), 2); // its trailing empty nested list went away
  // Trace: count 05; int32 1; empty 00; list 22 with count 02, empty, null 01, end 20; empty 00;
  // int32 2; end 20.
  EXPECT_EQ(SavedHex(*inner), "05 03 01 00 00 00 00 22 02 00 01 20 00 03 02 00 00 00 20");

  list->SetEmpty(0);
  list->Cleanup();
  EXPECT_EQ(list->Count(), 0);
}

TEST(ValueLists, DamagedStreams) {
  // Code 21 gives an explicit slot index in the compact count form, so FF FF FF FF 7F is
  // 2147483647 and FF FF FF FF FF is -1, both rejected.
  const struct {
    const char* Bytes;
    const char* Message;
  } cases[] = {
      {"01 09 20", "Unsupported variant type [9] readed."},
      {"01 00", "Stream read error"},
      {"01 03 05 00", "Stream read error"},
      {"01 08 FF FF FF FF 7F 41 00 20", "Stream read error"},       // length far beyond the bytes
      {"01 08 FF FF FF FF FF 20", "Stream read error"},             // negative length
      {"01 A0 11 05 01 02 20", "Stream read error"},
      {"02 21 FF FF FF FF 7F 03 20", "Invalid value list index [2147483647]."},
      {"02 21 FF FF FF FF FF 03 20", "Invalid value list index [-1]."},
      {"FF FF FF FF 7F 21 05 01 20", "Invalid value list index [5]."}, // a count the stream cannot hold
  };
  for (const auto& c : cases) {
    TRef<TValueList> list = MakeRef<TValueList>();
    list->SetVariant(0, TVariant(1));
    TMemoryStream stream(HexBytes(c.Bytes));
    EXPECT_EQ(MessageOf([&] { list->LoadFromStream(stream); }), c.Message) << c.Bytes;
    // Refilling slot 0 and rewinding lets TryLoadFromStream meet the same bytes; it returns false,
    // and the zero count shows the old slot was dropped.
    list->SetVariant(0, TVariant(1));
    stream.SetPosition(0);
    EXPECT_FALSE(list->TryLoadFromStream(stream)) << c.Bytes;
    EXPECT_EQ(list->Count(), 0);
  }

  // Sparse entries from another writer are accepted, also beyond the declared count, which only reserves
  // room; the slots read before a failure stay.
  TRef<TValueList> sparse = Loaded("05 21 03 03 07 00 00 00 11 01 21 00 01 20");
  // Trace: count 05; index 3 takes int32 7; the next entry, uint8 1, falls in slot 4; index 0 then
  // takes a null.
  ASSERT_EQ(sparse->Count(), 5);
  EXPECT_TRUE(sparse->GetVariant(0).IsNull());
  EXPECT_EQ(sparse->GetInteger(3), 7);
  EXPECT_EQ(sparse->GetInteger(4), 1);
  TRef<TValueList> beyond = MakeRef<TValueList>();
  TMemoryStream beyondStream(HexBytes("01 03 01 00 00 00 21 04 03 07 00 00 00 09"));
  EXPECT_EQ(MessageOf([&] { beyond->LoadFromStream(beyondStream); }), "Unsupported variant type [9] readed.");
  // The slot of the unsupported entry was opened before its code was judged.
  ASSERT_EQ(beyond->Count(), 6);
  EXPECT_EQ(beyond->GetInteger(0), 1);
  EXPECT_FALSE(beyond->HasValue(1));
  EXPECT_EQ(beyond->GetInteger(4), 7);
  EXPECT_FALSE(beyond->HasValue(5));

  TMemoryStream deep;
  // Each "01 22" pair is a one-slot list whose entry is a further list, so the stream nests
  // kMaxLoadDepth + 2 levels and loading fails.
  for (int i = 0; i <= TValueList::kMaxLoadDepth + 1; ++i)
    deep.WriteBuffer("\x01\x22", 2);
  deep.SetPosition(0);
  EXPECT_FALSE(MakeRef<TValueList>()->TryLoadFromStream(deep));

  TRef<TValueList> unsupported = MakeRef<TValueList>();
  unsupported->SetVariant(0, TVariant(uint64_t{1}));
  EXPECT_EQ(MessageOf([&] { unsupported->SaveToBytes(); }), "Unsupported variant type for writing.");
  unsupported->SetVariant(0, TVariant::ArrayOf({TVariant(1)}));
  EXPECT_EQ(MessageOf([&] { unsupported->SaveToBytes(); }), "Unsupported variant type for writing.");
}

TEST(ValueTypes, StrategiesByContent) {
  TRef<TVariantValue> value = MakeRef<TVariantValue>(TVariant());
  TRef<TValueList> list = MakeRef<TValueList>();
  // Even for null, FromValue returns a strategy, which reports empty and copies to null; for
  // objects it picks by class.
  EXPECT_TRUE(TValueType::FromValue(nullptr).IsEmpty(nullptr));
  EXPECT_EQ(TValueType::FromValue(nullptr).Copy(nullptr).Get(), nullptr);
  EXPECT_NE(dynamic_cast<TVariantValueType*>(&TValueType::FromValue(value.Get())), nullptr);
  EXPECT_NE(dynamic_cast<TListValueType*>(&TValueType::FromValue(list.Get())), nullptr);
  EXPECT_TRUE(TValueType::FromValue(value.Get()).IsEmpty(value.Get()));
  value->Value = TVariant::Null();
  // A Null counts as a value, unlike an unassigned variant, and Copy yields a new TVariantValue
  // holding it.
  EXPECT_FALSE(TValueType::FromValue(value.Get()).IsEmpty(value.Get()));
  TRef<TRefObject> copy = TValueType::FromValue(value.Get()).Copy(value.Get());
  ASSERT_NE(dynamic_cast<TVariantValue*>(copy.Get()), nullptr);
  EXPECT_TRUE(static_cast<TVariantValue*>(copy.Get())->Value.IsNull());
}

} // namespace
