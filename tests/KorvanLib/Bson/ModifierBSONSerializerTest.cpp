/*
 * Checks the BSON round trip of style, field and painter modifiers through
 * TKorvanModifiersBSONSerializer. It covers which ids the prefix convertor rewrites and how
 * painter lists are merged on read. It also covers the fallback key of older field documents, the
 * narrowing of the painter type and the rejection of a style id that is not an id.
 */
#include "KorvanLib/Bson/KorvanData.ModifierBSONSerializer.h"

#include <gtest/gtest.h>

#include <utility>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "tests/KorvanLib/Bson/BsonTestSupport.h"

namespace {

using MOD = TKorvanModifiersBSONSerializer;

// Builds a style modifier with id {1, 0x65} and with style, table and field set, plus aCount
// painters owned by the style; painter i gets type i + 1 and caption "Метод i", so tests can tell
// items apart by either value.
TRef<TStyleModifierData> MakeStyleModifier(int aCount) {
  auto modifier = MakeRef<TStyleModifierData>();
  modifier->TObjectData::SetID(TBinId{1, 0x65});
  modifier->SetName("Стиль участков");
  modifier->SetStyleID(StrToTID("000800000001"));
  modifier->SetTableID(StrToTID("000900000002"));
  modifier->SetFieldID("AREA");
  modifier->Modifiers().SetOwnerID("000800000001");
  for (int i = 0; i < aCount; ++i) {
    TPainterModifierData* item =
        modifier->Modifiers().CreatePainter("000800000001", static_cast<int16_t>(i + 1));
    item->SetCaption("Метод " + std::to_string(i));
    item->SetModifications("<Brush/>");
  }
  return modifier;
}

TEST(ModifierBSON, WriterLeavesModifierIdsLocalAndReaderConvertsOnlyStyleAndTable) {
  TRef<TStyleModifierData> modifier = MakeStyleModifier(2);
  TRef<TPrefixConvertor> convertorRef = MakeRef<TPrefixConvertor>();
  TPrefixConvertor& convertor = *convertorRef;
  TRef<IBSONObject> doc = TMetaObjectDataBSONWriter::ToBSON(*modifier, &convertor);
  EXPECT_EQ(doc->Values("ID")->AsString(), "000100000065");
  EXPECT_EQ(doc->Values("StyleID")->AsString(), "000800000001");
  EXPECT_EQ(doc->Values("ObjectType")->AsInteger(), kotStyleModifier);
  // The painter modifier's id is a binary GUID value.
  TRef<IBSONArray> painters = doc->Values("Painters")->AsBSONArray();
  EXPECT_EQ(painters->Items(0)->AsBSONObject()->Values("id")->VType(), 5);

  TRef<IBSONObject> global = TBSON::CreateBSONObject();
  // Called directly with the same convertor, the serializer prefixes StyleID and TableID with "G"
  // but leaves the object's own ID unchanged; reading with the convertor strips the prefix again.
  MOD::StyleModifierToBSON(*modifier, global, &convertor);
  EXPECT_EQ(global->Values("ID")->AsString(), "000100000065");
  EXPECT_EQ(global->Values("StyleID")->AsString(), "G000800000001");
  EXPECT_EQ(global->Values("TableID")->AsString(), "G000900000002");
  TRef<TStyleModifierData> read = MakeRef<TStyleModifierData>();
  MOD::StyleModifierFromBSON(*read, global, &convertor);
  EXPECT_EQ(read->StyleID().Text(), "000800000001");
  EXPECT_EQ(read->TableID().Text(), "000900000002");
  EXPECT_EQ(read->TObjectData::ID(), (TBinId{1, 0x65}));
}

TEST(ModifierBSON, ReadingAppendsPainterModifiersOfTheListsOwner) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // No convertor here, so ids are written and read as they stand.
  MOD::StyleModifierToBSON(*MakeStyleModifier(2), doc);
  TRef<TStyleModifierData> target = MakeStyleModifier(3);
  target->Modifiers().SetOwnerID("000800000007");
  MOD::StyleModifierFromBSON(*target, doc);
  // Reading does not clear the target list: its 3 painters stay, and the 2 from the document
  // follow at indexes 3 and 4.
  ASSERT_EQ(target->Modifiers().Count(), 3 + 2);
  EXPECT_EQ(target->Modifiers().GetItem(2)->Caption(), "Метод 2");
  // Index 4 is the source's second painter (i = 1, so type 2 and caption "Метод 1"), yet it takes
  // the target list's owner, not the owner it was written with.
  EXPECT_EQ(target->Modifiers().GetItem(4)->OwnerID(), "000800000007");
  EXPECT_EQ(target->Modifiers().GetItem(4)->PainterType(), 2);
  EXPECT_EQ(target->Modifiers().GetItem(4)->Caption(), "Метод 1");
}

TEST(ModifierBSON, OlderDocumentNamesTheFieldUnderCaption) {
  TRef<TFieldModifierData> modifier = MakeRef<TFieldModifierData>();
  modifier->SetFieldID("AREA");
  modifier->SetHiddenFlag(hfHidden);
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  MOD::FieldModifierToBSON(*modifier, doc);
  // Removing FieldID and adding caption reproduces the older layout, from which the reader takes
  // the field id out of caption.
  doc->Remove("FieldID");
  doc->AddString("caption", "PERIMETER");
  TRef<TFieldModifierData> read = MakeRef<TFieldModifierData>();
  MOD::FieldModifierFromBSON(*read, doc);
  EXPECT_EQ(read->FieldID(), "PERIMETER");
  EXPECT_EQ(read->HiddenFlag(), hfHidden);
  // StyleID was never set, so it reads back empty.
  EXPECT_TRUE(read->StyleID().IsEmpty());
  // Neither key: the field id stays as it was.
  doc->Remove("caption");
  MOD::FieldModifierFromBSON(*read, doc);
  EXPECT_EQ(read->FieldID(), "PERIMETER");
}

// A painter modifier's "type" is read into its 16-bit field as it falls.
TEST(ModifierBSON, PainterModifierTypeTakesTheLowBitsOfItsNumber) {
  // Each pair is a stored number and its 16-bit result: 40000 − 65536 = −25536, −40000 + 65536 =
  // 25536, 65537 − 65536 = 1, and 7 fits unchanged.
  for (const auto& [stored, type] : {std::pair{40000, -25536}, {-40000, 25536}, {65537, 1}, {7, 7}}) {
    TRef<IBSONObject> doc = TBSON::CreateBSONObject();
    MOD::PainterModifierToBSON(*MakeStyleModifier(1)->Modifiers().GetItem(0), doc);
    // The document is first written from a real painter so every other key is present; only type
    // is swapped for the number under test.
    doc->Remove("type");
    doc->AddInteger("type", stored);
    TRef<TPainterModifierData> read = MakeRef<TPainterModifierData>();
    MOD::PainterModifierFromBSON(*read, doc);
    EXPECT_EQ(read->PainterType(), type) << stored;
  }
}

TEST(ModifierBSON, AStyleIdThatIsNoIdCannotBeWritten) {
  TRef<TFieldModifierData> modifier = MakeRef<TFieldModifierData>();
  // StrToTID accepts the text, but the serializer throws Exception when it has to write it as an
  // id.
  modifier->SetStyleID(StrToTID("KADASTR"));
  EXPECT_THROW(MOD::FieldModifierToBSON(*modifier, TBSON::CreateBSONObject()), Exception);
}

} // namespace
