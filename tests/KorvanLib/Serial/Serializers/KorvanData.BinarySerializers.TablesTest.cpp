/*
 * Pins the binary layout of semantic tables and reference books: a signature block, a version
 * word, variable-length field records, then a length-prefixed XML document that carries the types,
 * sizes and Required flags the records lack. Both table kinds write the same bytes for the same
 * fields. Loading empties the field list, applies the records field by field, lets an optional
 * sync callback see the table after the records, and applies the document last, dropping it when
 * it is absent, short or malformed. Older fixed-width records, cut streams and oversized counts on
 * writing are covered too.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/KorvanLib/Serial/Serializers/GoldenBytes.h"

namespace {

// Narrow code-page text, so Cyrillic captions and the signature compare byte for byte with the
// serializer's output.
std::string Ansi(std::string_view aText) { return Utf8ToAnsi(aText); }

// Templated so the same two fields go into a TSemTableData and a TRefBookData. ID carries type,
// size and Required, which only the XML document holds. KIND carries a reference book, written
// both in its record and in the document's RefBook element.
template <class TTable> TRef<TTable> SampleTable() {
  TRef<TTable> table = MakeRef<TTable>();
  TFieldData* id = table->Fields().Add();
  id->SetName("ID");
  id->SetCaption("Код");
  id->SetDataType("String");
  id->SetDataSize(12);
  id->SetRequired(true);
  TFieldData* kind = table->Fields().Add();
  kind->SetName("KIND");
  kind->SetCaption("Вид");
  kind->SetRefBookID(StrToBinId("00020000000A"));
  kind->SetRefBookKeyField("CODE");
  kind->SetRefBookDisplayFields({"NAME", "NOTE"});
  return table;
}

// Field(text, 30) writes a length byte and a 30-byte area (compare the U8(65).Zeros(64) case
// below). The signature therefore takes 31 bytes, and with the version word the header is 33
// bytes, the limit used by the short-stream checks.
TGoldenBytes Signature() { return TGoldenBytes().Field(Ansi("Дополнительные данные"), 30); }

// A current record is name, caption and reference-book id as length-prefixed strings. Only when
// the id is non-empty do the key field, a 16-bit display count and the display names follow, which
// is why ID's record ends at its empty id.
TGoldenBytes SampleRecords() {
  return TGoldenBytes()
      .Append(Signature()).U16(284).I16(2)
      .Str("ID").Str(Ansi("Код")).Str("")
      .Str("KIND").Str(Ansi("Вид")).Str("00020000000A").Str("CODE").I16(2).Str("NAME").Str("NOTE");
}

// The document writes Size and Required for every field, 0 where unset; the RefBook child appears
// only for a field that uses a reference book.
const char* const kSampleXml =
    "<Table>\n"
    "  <Field Name=\"ID\" Caption=\"Код\" Type=\"String\" Size=\"12\" Required=\"1\"/>\n"
    "  <Field Name=\"KIND\" Caption=\"Вид\" Size=\"0\" Required=\"0\">\n"
    "    <RefBook Id=\"00020000000A\" KeyField=\"CODE\" DisplayFields=\"NAME,NOTE\"/>\n"
    "  </Field>\n"
    "</Table>\n";

TGoldenBytes XmlBlock(std::string_view aText) {
  // A 32-bit length, then the raw text with no terminator.
  return TGoldenBytes().I32(static_cast<int32_t>(aText.size())).Raw(aText);
}

TGoldenBytes SampleBytes() { return TGoldenBytes().Append(SampleRecords()).Append(XmlBlock(kSampleXml)); }

// Also checks that the load consumed every byte, so a test using it fails if a record or the
// document was only partly read.
void ReadSemTable(const TGoldenBytes& aBytes, TSemTableData& aTable, const TSyncWithBaseTable& aSync = {}) {
  TKorvanDataBinarySerializer serializer;
  TMemoryStream stream(aBytes.Get());
  serializer.LoadFromStream(stream, aTable, aSync);
  EXPECT_EQ(stream.Position(), stream.Size());
}

} // namespace

TEST(BinarySerializerTables, GoldenBytesAndRoundTrips) {
  TKorvanDataBinarySerializer serializer;
  {
    SCOPED_TRACE("semantic table");
    const TRef<TSemTableData> sample = SampleTable<TSemTableData>();
    TMemoryStream written;
    serializer.SaveToStream(written, *sample);
    // Both table kinds produce identical bytes, so one golden sequence serves both.
    EXPECT_EQ(written.Bytes(), SampleBytes().Get());
    TSemTableData read;
    ReadSemTable(SampleBytes(), read);
    EXPECT_TRUE(read.IsEqual(sample.Get()));
  }
  {
    SCOPED_TRACE("reference book");
    const TRef<TRefBookData> sample = SampleTable<TRefBookData>();
    TMemoryStream written;
    serializer.SaveToStream(written, *sample);
    EXPECT_EQ(written.Bytes(), SampleBytes().Get());
    TMemoryStream stream(written.Bytes());
    TRefBookData read;
    serializer.LoadFromStream(stream, read);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_TRUE(read.IsEqual(sample.Get()));
  }
}

// The callback runs once, after the records and before the document. It sees KIND's key field but
// ID's size still 0, which the document later sets to 12.
TEST(BinarySerializerTables, TheCallbackSeesTheFieldRecordsBeforeTheDocument) {
  int calls = 0;
  TSemTableData read;
  ReadSemTable(SampleBytes(), read, [&](TTableData& aTable) {
    ++calls;
    ASSERT_EQ(aTable.Fields().Count(), 2);
    EXPECT_EQ(aTable.Fields().GetItem(0)->DataSize(), 0);
    EXPECT_EQ(aTable.Fields().GetItem(1)->RefBookKeyField(), "CODE");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read.Fields().GetItem(0)->DataSize(), 12);
}

TEST(BinarySerializerTables, OlderFieldRecords) {
  // Older fixed-width records: name 64, key field 64, id 12, a 16-bit display count, then one
  // 64-byte area per display name. The second record is NOTE with nothing set.
  const TGoldenBytes oldRecords = TGoldenBytes()
                                      .I16(2)
                                      .Field("KIND", 64).Field("CODE", 64).Field("00020000000A", 12).I16(1)
                                      .Field("NAME", 64)
                                      .Field("NOTE", 64).Field("", 64).Field("", 12).I16(0);
  // Two heads lead to the older layout: the signature with version 283, and 31 bytes that are no
  // signature at all. Either way DataVersion returns to 290.
  for (const TGoldenBytes& head : {Signature().U16(283), TGoldenBytes().Zeros(31)}) {
    TSemTableData read;
    TDataVersionKeeper keeper(290);
    ReadSemTable(TGoldenBytes().Append(head).Append(oldRecords), read);
    EXPECT_EQ(DataVersion, 290);
    ASSERT_EQ(read.Fields().Count(), 2);
    const TFieldData& kind = *read.Fields().GetItem(0);
    EXPECT_EQ(kind.Name(), "KIND");
    // The older record has no caption, so the caption becomes the name.
    EXPECT_EQ(kind.Caption(), "KIND");
    EXPECT_EQ(BinIdToStr(kind.RefBookID()), "00020000000A");
    EXPECT_EQ(kind.RefBookKeyField(), "CODE");
    EXPECT_EQ(kind.RefBookDisplayFields(), std::vector<std::string>{"NAME"});
    EXPECT_FALSE(read.Fields().GetItem(1)->IsRefbookUsed());
  }
}

namespace {

// Two current field records: "A" whole, then "B" up to its reference-book id, followed by aTail.
TGoldenBytes AfterAGoodRecord(const TGoldenBytes& aTail) {
  return TGoldenBytes()
      .Append(Signature())
      .U16(284)
      .I16(2)
      .Str("A")
      .Str("")
      .Str("")
      .Str("B")
      .Str("")
      .Append(aTail);
}

} // namespace

// The field list is emptied first and the records are read into it: a record that fails leaves the
// fields read before it; the rest of the table stays as it was.
// The field records of the older layout are plain reads: a record cut short takes what the bytes hold.
TEST(BinarySerializerTables, OlderFieldRecordsTakeWhatTheBytesHold) {
  TSemTableData read;
  ReadSemTable(TGoldenBytes().Zeros(31).I16(2).Field("KIND", 64).Field("CODE", 64), read);
  ASSERT_EQ(read.Fields().Count(), 2);
  EXPECT_EQ(read.Fields().GetItem(0)->Name(), "KIND");
  EXPECT_EQ(read.Fields().GetItem(0)->RefBookKeyField(), "CODE");
  EXPECT_FALSE(read.Fields().GetItem(0)->IsRefbookUsed());
  // The record stops after the key field: the key is set, and the missing id leaves no reference
  // book. The second record's name reads as empty rather than failing.
  EXPECT_EQ(read.Fields().GetItem(1)->Name(), "");
}

// A field record is read field by field: the field is found or added once its name is read, and takes
// each value as it is read; a record that fails leaves what it gave its field before the failure.
TEST(BinarySerializerTables, BadRecordsRaiseAndKeepTheFieldsReadBeforeThem) {
  // Fields lists the names left after the failure; Check inspects the last of them.
  struct TCase {
    const char* Name;
    TGoldenBytes Bytes;
    const char* Message;
    std::vector<std::string> Fields;
    std::function<void(const TFieldData&)> Check; // the last field
  };
  const auto none = [](const TFieldData&) {};
  const std::vector<TCase> cases = {
      {"name field length above 64",
       TGoldenBytes().Zeros(31).I16(1).U8(65).Zeros(64).Field("", 64).Field("", 12).I16(0),
       "Stream read error: string longer than its field",
       {},
       none},
      {"id field length above 12",
       TGoldenBytes().Zeros(31).I16(1).Field("A", 64).Field("KEY", 64).U8(13).Zeros(12).I16(0),
       "Stream read error: string longer than its field",
       {"A"},
       [](const TFieldData& f) {
         // The 13-byte id length fails after the name and key were applied; the caption, absent
         // from older records, already equals the name.
         EXPECT_EQ(f.Caption(), "A");
         EXPECT_EQ(f.RefBookKeyField(), "KEY");
       }},
      {"display names beyond the bytes",
       AfterAGoodRecord(TGoldenBytes().Str("00020000000A").Str("CODE").I16(9).Str("C")),
       "Stream read error",
       {"A", "B"},
       [](const TFieldData& f) {
         // Count 9 with only one name behind it: the id and key stay applied, and nothing of the
         // partial display list is kept.
         EXPECT_EQ(f.RefBookID(), StrToBinId("00020000000A"));
         EXPECT_EQ(f.RefBookKeyField(), "CODE");
         EXPECT_TRUE(f.RefBookDisplayFields().empty());
       }},
      {"a bad reference-book id",
       AfterAGoodRecord(TGoldenBytes().Str("XYZ").Str("").I16(0)),
       "Invalid identifier: [XYZ]",
       {"A", "B"},
       [](const TFieldData& f) { EXPECT_FALSE(f.IsRefbookUsed()); }},
  };
  TKorvanDataBinarySerializer serializer;
  // The target starts as the full sample plus a table name, so the checks show that the old fields
  // were cleared and the name kept.
  const TRef<TSemTableData> before = SampleTable<TSemTableData>();
  before->SetTableName("T");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream(c.Bytes.Get());
    TSemTableData table;
    table.Assign(before.Get());
    EXPECT_EQ(MessageOf([&] { serializer.LoadFromStream(stream, table, {}); }), c.Message);
    EXPECT_EQ(table.Fields().FieldNames(), c.Fields);
    if (!c.Fields.empty()) c.Check(*table.Fields().GetItem(table.Fields().Count() - 1));
    EXPECT_EQ(table.TableName(), "T");
    EXPECT_EQ(DataVersion, CurrentDataVersion);
  }
  // A negative count reads no record.
  TMemoryStream stream(TGoldenBytes().Append(Signature()).U16(284).I16(-2).Zeros(4).Get());
  TSemTableData table;
  table.Assign(before.Get());
  serializer.LoadFromStream(stream, table, {});
  EXPECT_EQ(table.Fields().Count(), 0);
}

TEST(BinarySerializerTables, TheDocumentIsOptional) {
  struct TCase {
    const char* Name;
    TGoldenBytes Block;
    std::function<void(const TSemTableData&)> Check;
  };
  // What the records alone give: no type or size, and KIND's reference book from its record.
  const auto recordsOnly = [](const TSemTableData& t) {
    ASSERT_EQ(t.Fields().Count(), 2);
    EXPECT_EQ(t.Fields().GetItem(0)->DataType(), "");
    EXPECT_EQ(t.Fields().GetItem(0)->DataSize(), 0);
    EXPECT_TRUE(t.Fields().GetItem(1)->IsRefbookUsed());
  };
  const std::vector<TCase> cases = {
      {"no block", TGoldenBytes(), recordsOnly},
      {"malformed text", XmlBlock("<Table><Field"), recordsOnly},
      {"a size that is no number",
       XmlBlock("<Table><Field Name=\"ID\" Type=\"Integer\"/><Field Name=\"KIND\" Size=\"abc\"/></Table>"),
       [](const TSemTableData& t) {
         // the element's values are applied up to the one that fails: the first field takes its type, the
         // second loses its reference book (its element has none) and keeps its size
         ASSERT_EQ(t.Fields().Count(), 2);
         EXPECT_EQ(t.Fields().GetItem(0)->DataType(), "Integer");
         EXPECT_EQ(t.Fields().GetItem(1)->DataSize(), 0);
         EXPECT_FALSE(t.Fields().GetItem(1)->IsRefbookUsed());
       }},
      {"a field element without its reference book",
       XmlBlock("<Table><Field Name=\"kind\" Caption=\"\" Type=\"Integer\"/></Table>"),
       [](const TSemTableData& t) {
         // Index 1: the element named "kind" matched the KIND record instead of adding a field,
         // since a new field would leave KIND at index 1 with its reference book.
         const TFieldData& kind = *t.Fields().GetItem(1);
         EXPECT_FALSE(kind.IsRefbookUsed());
         EXPECT_EQ(kind.RefBookKeyField(), "");
         // the name as the element spells it, and an empty caption becomes that name
         EXPECT_EQ(kind.Name(), "kind");
         EXPECT_EQ(kind.Caption(), "kind");
         EXPECT_EQ(kind.DataType(), "Integer");
         EXPECT_EQ(t.Fields().GetItem(0)->Caption(), "Код");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSemTableData read;
    ReadSemTable(TGoldenBytes().Append(SampleRecords()).Append(c.Block), read);
    c.Check(read);
  }

  // a block longer than the bytes is not taken: the stream stays at its start
  TKorvanDataBinarySerializer serializer;
  // A length of 100 with only eight bytes of text behind it.
  TMemoryStream stream(TGoldenBytes().Append(SampleRecords()).I32(100).Raw("<Table/>").Get());
  TSemTableData read;
  serializer.LoadFromStream(stream, read, {});
  // The stream is put back where the block started, so the caller can see that the document was
  // not consumed.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(SampleRecords().Size()));
  recordsOnly(read);

  // with fewer than 33 bytes left no field records are read, but the block is
  TMemoryStream shortStream(XmlBlock("<Table/>").Get());
  TSemTableData shortRead;
  shortRead.Assign(SampleTable<TSemTableData>().Get());
  serializer.LoadFromStream(shortStream, shortRead, {});
  EXPECT_EQ(shortStream.Position(), shortStream.Size());
  EXPECT_EQ(shortRead.Fields().Count(), 0);
}

TEST(BinarySerializerTables, EveryCutOfTheRecordsRaises) {
  TKorvanDataBinarySerializer serializer;
  const TGoldenBytes golden = SampleBytes();
  const std::vector<uint8_t>& bytes = golden.Get();
  const size_t blockStart = SampleRecords().Size();
  const TRef<TSemTableData> before = MakeRef<TSemTableData>();
  before->SetTableName("T");
  before->Fields().Add()->SetName("OLD");
  // a field is added once its name is read
  const TGoldenBytes firstName = TGoldenBytes().Append(Signature()).U16(284).I16(2).Str("ID");
  const size_t firstNameEnd = firstName.Size();
  // Adds ID's caption and empty id, and KIND's name: a cut from here on leaves two fields.
  const size_t secondNameEnd = TGoldenBytes(firstName).Str(Ansi("Код")).Str("").Str("KIND").Size();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    TSemTableData target;
    target.Assign(before.Get());
    TDataVersionKeeper keeper(290);
    if (cut < 33) {
      // too short for the signature: no field records at all
      serializer.LoadFromStream(stream, target, {});
      EXPECT_EQ(target.Fields().Count(), 0);
      EXPECT_EQ(target.TableName(), "T");
    } else if (cut < blockStart) {
      // the records read before the cut stay
      EXPECT_THROW(serializer.LoadFromStream(stream, target, {}), EReadError);
      EXPECT_EQ(target.Fields().Count(), cut < firstNameEnd ? 0 : cut < secondNameEnd ? 1 : 2);
      EXPECT_EQ(target.TableName(), "T");
    } else {
      // a cut document is left out
      serializer.LoadFromStream(stream, target, {});
      ASSERT_EQ(target.Fields().Count(), 2);
      // Size 0 shows that the cut document was dropped whole, with none of its attributes applied.
      EXPECT_EQ(target.Fields().GetItem(0)->DataSize(), 0);
    }
    EXPECT_EQ(DataVersion, 290);
  }
}

// The largest 16-bit count of display fields is written and read back whole.
TEST(BinarySerializerTables, ExactlyThe16BitLimitOfDisplayFieldsSavesAndReadsBack) {
  // 32767 is the largest value of the signed 16-bit count, so this is the boundary case that still
  // writes.
  TKorvanDataBinarySerializer serializer;
  TRefBookData written;
  TFieldData* field = written.Fields().Add();
  field->SetName("A");
  field->SetRefBookID(StrToBinId("000100000001"));
  field->SetRefBookDisplayFields(std::vector<std::string>(32767, "B"));
  TMemoryStream stream;
  serializer.SaveToStream(stream, written);
  stream.SetPosition(0);
  TRefBookData read;
  serializer.LoadFromStream(stream, read);
  ASSERT_EQ(read.Fields().Count(), 1);
  EXPECT_EQ(read.Fields().GetItem(0)->RefBookDisplayFields().size(), 32767u);
}

TEST(BinarySerializerTables, CountsBeyond32767AreRefusedBeforeWriting) {
  TKorvanDataBinarySerializer serializer;
  TRefBookData fields;
  // One more than a signed 16-bit count holds: the check fails before any byte is written.
  for (int i = 0; i < 32768; ++i) fields.Fields().Add();
  TMemoryStream written;
  EXPECT_THROW(serializer.SaveToStream(written, fields), EWriteError);
  EXPECT_EQ(written.Size(), 0);

  TRefBookData displayFields;
  TFieldData* field = displayFields.Fields().Add();
  field->SetName("A");
  field->SetRefBookID(StrToBinId("000100000001"));
  field->SetRefBookDisplayFields(std::vector<std::string>(32768, "B"));
  // The same stream is reused; its size staying 0 shows the second refusal also happens before
  // writing.
  EXPECT_THROW(serializer.SaveToStream(written, displayFields), EWriteError);
  EXPECT_EQ(written.Size(), 0);
}
