/*
 * Tests TRecArray, a growable array of fixed-size records; TWordList, a list of 16-bit values with
 * sorting, duplicate rules, change events and a binary stream form; and the version-number
 * helpers. Each error case checks the exact exception class and message, and then checks that the
 * contents were left unchanged. A recording filer drives DefineProperties, so the Items property
 * is written and then read back through its own stream procedures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/XLists.h"
#include "platform/rtl/Classes.h"

namespace {

#pragma pack(push, 1)
// Packed to one-byte alignment so that an int32 followed by a double takes exactly 12 bytes with
// no gap, an element size that no padding rounds up.
struct TTwelve {
  int32_t A;
  double B;
};
#pragma pack(pop)
static_assert(sizeof(TTwelve) == 12);

// Casts each untyped Items pointer back to TTwelve and collects its A field in order, so an
// array's contents can be compared as a plain vector.
std::vector<int32_t> Values(const TRecArray& anArray) {
  std::vector<int32_t> result;
  for (int32_t i = 0; i < anArray.Count(); ++i)
    result.push_back(static_cast<const TTwelve*>(anArray.Items(i))->A);
  return result;
}

TEST(RecArray, GrowthSteps) {
  TRecArray array(sizeof(TTwelve));
  std::vector<int32_t> capacities{array.Capacity()};
  for (int32_t i = 0; i < 1944; ++i) {
    TTwelve rec{i, i * 0.5};
    array.AddRec(&rec);
    if (array.Capacity() != capacities.back()) capacities.push_back(array.Capacity());
  }
  // The recorded steps show how capacity grows: 0, then 4, then 8, then three times the current
  // capacity up to 648, after which each step adds 648 (1296, 1944). The 1944 adds fill the last
  // step exactly.
  EXPECT_EQ(capacities, (std::vector<int32_t>{0, 4, 8, 24, 72, 216, 648, 1296, 1944}));
  // Record 1943 holds 1943 * 0.5 = 971.5, which shows that records keep their values through every
  // reallocation.
  EXPECT_EQ(static_cast<const TTwelve*>(array.Items(1943))->B, 971.5);
}

TEST(RecArray, InsertDeleteAndErrors) {
  TRecArray array(sizeof(TTwelve));
  for (int32_t i : {1, 2}) {
    TTwelve rec{i, 0};
    array.AddRec(&rec);
  }
  TTwelve rec{9, 0};
  array.InsertRecs(array.Count(), &rec); // at Count: appends
  // Inserting at 0 shifts every existing record up by one.
  array.InsertRecs(0, &rec);
  EXPECT_EQ(Values(array), (std::vector<int32_t>{9, 1, 2, 9}));
  array.DeleteRecs(1);
  EXPECT_EQ(Values(array), (std::vector<int32_t>{9, 2, 9}));
  // Four records were added, so capacity is still the first step of 4; deleting a record does not
  // shrink it.
  EXPECT_EQ(array.Capacity(), 4);

  // Each case pairs a failing call with the exact message its ERecArray must carry. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct TBad {
    void (*Run)(TRecArray&, const void*);
    const char* Message;
  };
  const TBad bad[] = {
      {[](TRecArray& a, const void* r) { a.InsertRecs(a.Count() + 1, r); },
       "Индекс массива выходит за пределы (TRecArray.InsertRecs)"},
      {[](TRecArray& a, const void* r) { a.InsertRecs(-1, r); },
       "Индекс массива выходит за пределы (TRecArray.InsertRecs)"},
      {[](TRecArray& a, const void*) { a.DeleteRecs(a.Count()); },
       "Индекс массива выходит за пределы (TRecArray.DeleteRecs)"},
      {[](TRecArray& a, const void*) {
         // Its element size of 4 differs from the 12-byte records, so Assign raises.
         TRecArray other(4);
         a.Assign(other);
       },
       "Не совпадает размер элемента (TRecArray.Assign)"},
  };
  for (const TBad& b : bad) {
    try {
      b.Run(array, &rec);
      ADD_FAILURE() << b.Message;
    } catch (const ERecArray& e) {
      EXPECT_EQ(e.Message(), b.Message);
    }
  }
  // None of the failing calls changed the records.
  EXPECT_EQ(Values(array), (std::vector<int32_t>{9, 2, 9}));

  // a full array grows before the index is checked
  array.AddRec(&rec);
  ASSERT_EQ(array.Capacity(), array.Count());
  EXPECT_THROW(array.InsertRecs(-1, &rec), ERecArray);
  // The failed insert leaves the enlarged block in place but adds no record.
  EXPECT_EQ(array.Capacity(), 8);
  EXPECT_EQ(array.Count(), 4);
}

TEST(RecArray, AddingOneOfItsOwnRecordsWhileGrowing) {
  TRecArray array(sizeof(TTwelve));
  for (int32_t i = 0; i < 4; ++i) {
    TTwelve rec{i, 0};
    array.AddRec(&rec);
  }
  ASSERT_EQ(array.Count(), array.Capacity()); // the next add moves the block
  // The source pointer points into the block that this add reallocates. The expected values show
  // that the old record 1 is still the one copied.
  array.AddRec(array.Items(1));
  // Items(4) is the record just added (value 1); putting it at the front gives 1, 0, 1, 2, 3, 1.
  array.InsertRecs(0, array.Items(4));
  EXPECT_EQ(Values(array), (std::vector<int32_t>{1, 0, 1, 2, 3, 1}));
}

TEST(RecArray, CapacityAssignAndCopies) {
  TRecArray array(sizeof(TTwelve));
  for (int32_t i = 0; i < 3; ++i) {
    TTwelve rec{i, 0};
    array.AddRec(&rec);
  }
  array.SetCapacity(1); // never below the count
  EXPECT_EQ(array.Capacity(), 3);
  array.SetCapacity(10);
  EXPECT_EQ(array.Delta(), 20);
  // A value-initialized record of zeros, compared with the first unused slot at byte offset 3 * 12
  // = 36.
  TTwelve zero{};
  EXPECT_EQ(std::memcmp(array.Data() + 3 * sizeof(TTwelve), &zero, sizeof zero), 0); // zero-filled

  TRecArray target(sizeof(TTwelve));
  // Assign needs equal element sizes; the target then holds the source's three records.
  target.Assign(array);
  EXPECT_EQ(Values(target), (std::vector<int32_t>{0, 1, 2}));
  TRecArray copy = array;
  // Changing the copy's first record leaves the original at 0, so copy construction gives the copy
  // its own records.
  static_cast<TTwelve*>(copy.Items(0))->A = 7;
  EXPECT_EQ(Values(array)[0], 0);
  // Clear releases the storage: both capacity and count drop to 0, and any index then fails the
  // assertion.
  array.Clear();
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_THROW(array.Items(0), EAssertionFailed);
}

std::vector<uint16_t> Values(const TWordList& aList) {
  std::vector<uint16_t> result;
  for (int32_t i = 0; i < aList.Count(); ++i)
    result.push_back(aList.GetItem(i));
  return result;
}

TEST(WordList, SortedAddFollowsTheDuplicatesRule) {
  TWordList list;
  // Sorting is switched on before any value is added, so each Add places its value in order.
  list.SetSorted(true);
  for (uint16_t v : {40000, 5, 32768, 7})
    list.Add(v);
  EXPECT_EQ(Values(list), (std::vector<uint16_t>{5, 7, 32768, 40000})); // unsigned order
  // The rule in force here leaves the count at 4 and returns the index of the 7 already held.
  EXPECT_EQ(list.Add(7), 1);                                            // dupIgnore
  EXPECT_EQ(list.Count(), 4);
  list.SetDuplicates(dupError);
  try {
    list.Add(5);
    FAIL();
  } catch (const EArray& e) {
    EXPECT_EQ(e.Message(), "Значение уже имеется в списке");
  }
  // With dupAccept both extra 7s are stored, giving 5, 7, 7, 7, 32768, 40000.
  list.SetDuplicates(dupAccept);
  list.Add(7);
  list.Add(7);
  int32_t index = -1;
  EXPECT_TRUE(list.Find(7, index));
  EXPECT_EQ(index, 1); // the first of equal values
  // A missing value returns false but still sets index to where it would go: 6 belongs before the
  // first 7, at 1.
  EXPECT_FALSE(list.Find(6, index));
  EXPECT_EQ(index, 1);
  // 40000 is the last of the six values, at 5; an absent value gives -1.
  EXPECT_EQ(list.IndexOf(40000), 5);
  EXPECT_EQ(list.IndexOf(8), -1);
}

TEST(WordList, SortingUnsortedValues) {
  TWordList list;
  std::vector<uint16_t> values;
  // 7919 is odd, so i * 7919 modulo 65536 gives 2000 distinct, unordered values. i = 0 already
  // yields 0, so the 0 appended below is a duplicate, and the sorted result keeps both.
  for (int32_t i = 0; i < 2000; ++i)
    values.push_back(static_cast<uint16_t>((i * 7919) % 65536));
  values.push_back(65535);
  values.push_back(0);
  for (uint16_t v : values)
    list.Add(v);
  EXPECT_EQ(list.IndexOf(65535), 2000); // unsorted: linear search
  int changes = 0;
  list.SetOnChange([&](TObject*) { ++changes; });
  list.SetSorted(true);
  EXPECT_EQ(changes, 1); // one update bracket around the sort
  std::sort(values.begin(), values.end());
  EXPECT_EQ(Values(list), values);
}

TEST(WordList, EditingEventsAndIndexErrors) {
  TWordList list;
  std::vector<std::string> log;
  list.SetOnChanging([&](TObject*) { log.push_back("changing"); });
  list.SetOnChange([&](TObject*) { log.push_back("change"); });
  list.Add(1);
  list.Insert(0, 2);
  list.Exchange(0, 1);
  // Add, Insert and Exchange each fire OnChanging and OnChange, which gives six entries.
  EXPECT_EQ(log.size(), 6u);
  list.SetItem(1, 3); // stores the value without notifying
  EXPECT_EQ(Values(list), (std::vector<uint16_t>{1, 3}));
  EXPECT_EQ(log.size(), 6u);
  log.clear();
  // Inside the bracket, Delete and Clear together produce a single changing/change pair.
  list.BeginUpdate();
  list.Delete(0);
  list.Clear();
  list.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));

  // With one value held, the messages show the valid range: 0 to 0 for reading, writing, deleting
  // and exchanging, and 0 to 1 for Insert.
  list.Add(4);
  struct TBad {
    void (*Run)(TWordList&);
    const char* Message;
  };
  const TBad bad[] = {
      {[](TWordList& l) { l.GetItem(1); }, "Индекс массива 1 выходит за пределы [0, 0]"},
      {[](TWordList& l) { l.SetItem(-1, 0); }, "Индекс массива -1 выходит за пределы [0, 0]"},
      {[](TWordList& l) { l.Insert(2, 0); }, "Индекс массива 2 выходит за пределы [0, 1]"},
      {[](TWordList& l) { l.Delete(1); }, "Индекс массива 1 выходит за пределы [0, 0]"},
      {[](TWordList& l) { l.Exchange(0, 5); }, "Индекс массива 5 выходит за пределы [0, 0]"},
  };
  for (const TBad& b : bad) {
    try {
      b.Run(list);
      ADD_FAILURE() << b.Message;
    } catch (const EArray& e) {
      EXPECT_EQ(e.Message(), b.Message);
    }
  }
  // The failed calls left the single value 4 in place.
  EXPECT_EQ(Values(list), (std::vector<uint16_t>{4}));
}

TEST(WordList, StreamFormRoundTrip) {
  TWordList list;
  for (uint16_t v : {0x1234, 0xFFFF, 0})
    list.Add(v);
  TMemoryStream stream;
  list.SaveToStream(stream);
  // The stream form is a little-endian 16-bit count followed by each value in little-endian order:
  // the count 3 is written as 03 00 and 0x1234 as 34 12.
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{0x03, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00}));
  TWordList loaded;
  // The 9 already held is replaced by the load rather than kept, and the whole load fires OnChange
  // once.
  loaded.Add(9);
  int changes = 0;
  loaded.SetOnChange([&](TObject*) { ++changes; });
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(Values(loaded), Values(list));
  EXPECT_EQ(changes, 1);
  // The load consumes exactly the bytes that were written, no more.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(WordList, ShortOrCorruptStreamsRaiseAndChangeNothing) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},                       // no count
      {0x01},                   // half a count
      {0x02, 0x00, 0x01, 0x00}, // two values announced, one present
      {0xFF, 0xFF, 0x00, 0x00}, // 65535 values announced
  };
  // Each input either ends early or announces more values than follow. The load raises EReadError
  // and the earlier value 5 remains.
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    TWordList list;
    list.Add(5);
    TMemoryStream stream(bytes);
    EXPECT_THROW(list.LoadFromStream(stream), EReadError);
    EXPECT_EQ(Values(list), (std::vector<uint16_t>{5}));
  }
}

// The load runs inside an update bracket: OnChanging comes before anything is read, and the bracket is
// closed (and announced) also when the read fails.
TEST(WordList, LoadReadsInsideAnUpdateBracket) {
  // The first input holds one complete value; the second announces two values but holds only one,
  // so its read fails.
  const std::vector<std::vector<uint8_t>> inputs = {{0x01, 0x00, 0x07, 0x00}, {0x02, 0x00, 0x01, 0x00}};
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    TWordList list;
    TMemoryStream stream(bytes);
    std::vector<std::string> log;
    // Logging the stream position in OnChanging shows that nothing has been read when the bracket
    // opens.
    list.SetOnChanging([&](TObject*) { log.push_back("changing at " + std::to_string(stream.Position())); });
    list.SetOnChange([&](TObject*) { log.push_back("changed"); });
    try {
      list.LoadFromStream(stream);
    } catch (const EReadError&) {
      log.push_back("failed");
    }
    EXPECT_EQ(list.UpdateCount(), 0);
    // In the failing case, changed comes before failed, so OnChange fires before the exception
    // reaches the test.
    const std::vector<std::string> expected =
        bytes[0] == 1 ? std::vector<std::string>{"changing at 0", "changed"}
                      : std::vector<std::string>{"changing at 0", "changed", "failed"};
    EXPECT_EQ(log, expected);
  }
}

// A filer that writes each defined binary property into a stream and reads it back into ReadInto.
class TRecordingFiler : public TFiler {
public:
  // Records each property name and whether it has data. When it has data, the property is written
  // into Stream, Stream is rewound, and ReadInto defines its properties against Reader, which
  // feeds the same bytes to the read procedure.
  void DefineBinaryProperty(std::string_view aName, const TStreamProc&, const TStreamProc& aWriteData,
                            bool aHasData) override {
    Names.emplace_back(aName);
    HasData.push_back(aHasData);
    if (!aHasData) return;
    aWriteData(Stream);
    Stream.SetPosition(0);
    if (ReadInto) ReadInto->DefineProperties(Reader);
  }

  // Passes the recorded bytes to the read procedure of the same property.
  class TReader : public TFiler {
  public:
    explicit TReader(TMemoryStream& aStream) : FStream(aStream) {}
    void DefineBinaryProperty(std::string_view, const TStreamProc& aReadData, const TStreamProc&, bool) override {
      aReadData(FStream);
    }

  private:
    TMemoryStream& FStream;
  };

  std::vector<std::string> Names;
  std::vector<bool> HasData;
  TMemoryStream Stream;
  TReader Reader{Stream};
  // The object to read the bytes back into; when it is null, only the writing is recorded.
  TListBase* ReadInto = nullptr;
};

TEST(WordList, ItemsIsABinaryPropertyInTheStreamedForm) {
  TWordList empty;
  TRecordingFiler none;
  empty.DefineProperties(none);
  EXPECT_EQ(none.Names, std::vector<std::string>{"Items"});
  EXPECT_EQ(none.HasData, std::vector<bool>{false}) << "an empty list stores no property";

  TWordList list;
  for (uint16_t v : {0x1234, 0xFFFF})
    list.Add(v);
  TWordList copy;
  copy.Add(9);
  TRecordingFiler filer;
  // copy already holds 9, and after the read-back it must equal list, so reading replaces the old
  // contents.
  filer.ReadInto = &copy;
  list.DefineProperties(filer);
  EXPECT_EQ(filer.HasData, std::vector<bool>{true});
  EXPECT_EQ(filer.Stream.Bytes(), (std::vector<uint8_t>{0x02, 0x00, 0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(Values(copy), Values(list));
}

TEST(WordList, SavingMoreThanTheCountFieldHoldsRaises) {
  TWordList list;
  list.SetCapacity(65536);
  for (int32_t i = 0; i < 65535; ++i)
    list.Add(static_cast<uint16_t>(i));
  TMemoryStream stream;
  list.SaveToStream(stream);
  // 65535 values fit the 16-bit count: 2 bytes of count plus 2 bytes per value.
  EXPECT_EQ(stream.Size(), 2 + 65535 * 2);
  // A 65536th value cannot be counted in 16 bits, so the next save raises before it writes
  // anything.
  list.Add(1);
  TMemoryStream tooMany;
  EXPECT_THROW(list.SaveToStream(tooMany), EArray);
  EXPECT_EQ(tooMany.Size(), 0); // nothing written
}

TEST(WordList, AssignCopiesIntoWordListsOnly) {
  TWordList source;
  for (uint16_t v : {3, 1, 2})
    source.Add(v);
  TWordList dest;
  dest.Add(8);
  dest.Assign(&source);
  EXPECT_EQ(Values(dest), (std::vector<uint16_t>{3, 1, 2}));
  // Assigning a list to itself keeps its values.
  dest.Assign(&dest);
  EXPECT_EQ(Values(dest), (std::vector<uint16_t>{3, 1, 2}));
  TStringList strings;
  try {
    // A TStringList rejects a TWordList source with an EConvertError whose message names both
    // classes.
    strings.Assign(&source);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TWordList to a TStringList");
  }
}

TEST(VersionNumbers, Comparison) {
  struct TCase {
    const char* Min;
    const char* Version;
    bool LessOrEqual;
  };
  // Both helpers must agree on every case. Missing parts count as 0, parts compare as numbers
  // (4.10 is above 4.9), spaces are trimmed, a non-number counts as 0, and an empty string is at
  // or below anything. $ and 0x prefixes are read as hex: $B is 11, which is above 10.
  const TCase cases[] = {
      {"4.6.0.0", "4.6", true}, {"4.6.1", "4.6", false}, {"4.6", "4.6.0.1", true},  {"", "1.0", true},
      {"", "", true},           {"4.10", "4.9", false},  {" 4.6 ", "4.6", true},    {"4.x", "4.0", true},
      {"5", "4.99", false},     {"4.6", "4.7.0", true},  {"4.7", "4.6.9.9", false}, {"-1", "0", true},
      {"4.$B", "4.10", false},  {"4.0x0A", "4.10", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Min) + " <= " + c.Version);
    EXPECT_EQ(VersionLessOrEqual(c.Min, c.Version), c.LessOrEqual);
    EXPECT_EQ(CheckMinVersion(c.Min, c.Version), c.LessOrEqual);
  }
  // A leading plus sign is accepted, and a part too large for int32 gives 0, the same as a
  // non-number.
  EXPECT_EQ(SplitVersionNumbers(" 1.x.+3.99999999999 "), (std::vector<int32_t>{1, 0, 3, 0}));
  EXPECT_TRUE(SplitVersionNumbers("").empty());
}

} // namespace
