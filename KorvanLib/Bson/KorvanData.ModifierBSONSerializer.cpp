/*
 * Writes and reads the BSON documents of the three modifier kinds and of their painter
 * modifications. Each writer puts the shared header (metadata, "StyleID", "TableID", "FieldID")
 * into the given document through WriteModifier, then adds its kind's own fields. Each public
 * reader hands on to a reader in the anonymous namespace that first reads that header through
 * ReadModifier. A field painter modifier nests an array of ranges, and each range carries a
 * variant value and its own "Painters" array, so style modifiers and every range share one painter
 * list format. Readers fill the given object in place and append list items rather than replacing
 * them.
 */
#include "KorvanLib/Bson/KorvanData.ModifierBSONSerializer.h"

#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"

using namespace BsonRead;
using namespace KorvanBson;

namespace {

using M = TKorvanModifiersBSONSerializer;

// Metadata is written without a convertor, while both ids pass through aConvertor; each TID is
// turned into a binary id before the convertor sees it.
void WriteModifier(const TModifierData& aData, const TRef<IBSONObject>& aDoc,
                   IKorvanIDConvertor* aConvertor) {
  TKorvanMetaDataBSONSerializer::TMetaDataToBSON(aData, aDoc, nullptr);
  TKorvanIDSerializer::IDToBSON(TIDToBinId(aData.StyleID()), "StyleID", aConvertor, aDoc);
  TKorvanIDSerializer::IDToBSON(TIDToBinId(aData.TableID()), "TableID", aConvertor, aDoc);
  aDoc->AddString("FieldID", aData.FieldID());
}

void ReadModifier(TModifierData& aData, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  TKorvanMetaDataBSONSerializer::TMetaDataFromBSON(aData, aDoc, nullptr);
  // Each id comes back as a binary id whose text StrToTID parses into the TID the setter takes,
  // undoing TIDToBinId in WriteModifier.
  aData.SetTableID(StrToTID(TKorvanIDSerializer::IDFromBSON("TableID", aDoc, aConvertor).ToString()));
  aData.SetStyleID(StrToTID(TKorvanIDSerializer::IDFromBSON("StyleID", aDoc, aConvertor).ToString()));
  // Older documents name the field under "caption".
  aData.SetFieldID(Has(aDoc, "FieldID") ? StringAt(aDoc, "FieldID")
                                        : OptString(aDoc, "caption", aData.FieldID()));
}

// Mirrors PainterModifierToBSON key for key: "id", "caption", "type" and "Modifications", in lower
// case unlike the capitalised keys of the modifier header.
void ReadPainterModifier(TPainterModifierData& aData, const TRef<IBSONObject>& aDoc) {
  aData.SetID(GuidAt(aDoc, "id"));
  aData.SetCaption(StringAt(aDoc, "caption"));
  // Into the 16-bit field as it falls.
  aData.SetPainterType(static_cast<int16_t>(IntAt(aDoc, "type")));
  aData.SetModifications(StringAt(aDoc, "Modifications"));
}

// The items read are appended to those the list holds.
void ReadPainterModifiers(TPainterModifierDataList& aList, const TRef<IBSONObject>& aDoc) {
  // Same key that PainterModifierListToBSON writes, so a style modifier document and each range
  // document are read alike.
  TRef<IBSONArray> array = NeedArray(aDoc, "Painters");
  EachItem(array, "Painters", [&](const TRef<IBSONObject>& anItem) {
    // The item comes from the list itself and is filled before Add, so an item whose read raises
    // is not added, while items read before it stay in the list.
    TRef<TPainterModifierData> item = aList.NewItem();
    ReadPainterModifier(*item, anItem);
    aList.Add(item.Get());
  });
}

void ReadFieldModifier(TFieldModifierData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor) {
  ReadModifier(aData, aDoc, aConvertor);
  // A missing HiddenFlag keeps the value the object already holds.
  aData.SetHiddenFlag(OptOrdinal(aDoc, "HiddenFlag", aData.HiddenFlag()));
  aData.SetFieldCaption(StringAt(aDoc, "FieldCaption"));
}

void ReadStyleModifier(TStyleModifierData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor) {
  ReadModifier(aData, aDoc, aConvertor);
  ReadPainterModifiers(aData.Modifiers(), aDoc);
}

void ReadFieldPainterModifier(TFieldPainterModifierData& aData, const TRef<IBSONObject>& aDoc,
                              IKorvanIDConvertor* aConvertor) {
  ReadModifier(aData, aDoc, aConvertor);
  // The writer stores the type as a plain integer; it is read back as the TFieldDiapazonType
  // ordinal.
  aData.SetDiapazonType(NeedOrdinal<TFieldDiapazonType>(aDoc, "DiapazonType"));
  // The ranges read are appended to those the modifier holds.
  TRef<IBSONArray> array = NeedArray(aDoc, "Diapazons");
  EachItem(array, "Diapazons", [&](const TRef<IBSONObject>& anItem) {
    // Each range is a fresh object whose caption, value and painter list all come from the same
    // array item, in the layout FieldPainterModifierToBSON writes; it joins the modifier's list
    // only after all three are read.
    TRef<TDiapazonPainterModifierData> range = MakeRef<TDiapazonPainterModifierData>();
    range->Diapazon().Caption = StringAt(anItem, "caption");
    // VariantFromBson reads "value" together with its type code under "value_vartype", the pair
    // VariantToBson writes below.
    range->Diapazon().Value = TSimpleTypeBSONSerializer::VariantFromBson(anItem, "value");
    ReadPainterModifiers(range->Modifiers(), anItem);
    aData.Modifiers().Add(range.Get());
  });
}

} // namespace

void TKorvanModifiersBSONSerializer::FieldModifierToBSON(const TFieldModifierData& aData,
                                                         const TRef<IBSONObject>& aDoc,
                                                         IKorvanIDConvertor* aConvertor) {
  WriteModifier(aData, aDoc, aConvertor);
  // Tags the document's kind; no reader in this file reads "ObjectType" back.
  aDoc->AddInteger("ObjectType", kotFieldModifier);
  aDoc->AddInteger("HiddenFlag", aData.HiddenFlag());
  aDoc->AddString("FieldCaption", aData.FieldCaption());
}

void TKorvanModifiersBSONSerializer::FieldModifierFromBSON(TFieldModifierData& aData,
                                                           const TRef<IBSONObject>& aDoc,
                                                           IKorvanIDConvertor* aConvertor) {
  ReadFieldModifier(aData, aDoc, aConvertor);
}

void TKorvanModifiersBSONSerializer::StyleModifierToBSON(const TStyleModifierData& aData,
                                                         const TRef<IBSONObject>& aDoc,
                                                         IKorvanIDConvertor* aConvertor) {
  WriteModifier(aData, aDoc, aConvertor);
  aDoc->AddInteger("ObjectType", kotStyleModifier);
  // The "Painters" array goes straight into the modifier document, where ReadStyleModifier looks
  // for it.
  PainterModifierListToBSON(aData.Modifiers(), aDoc);
}

void TKorvanModifiersBSONSerializer::StyleModifierFromBSON(TStyleModifierData& aData,
                                                           const TRef<IBSONObject>& aDoc,
                                                           IKorvanIDConvertor* aConvertor) {
  ReadStyleModifier(aData, aDoc, aConvertor);
}

void TKorvanModifiersBSONSerializer::FieldPainterModifierToBSON(const TFieldPainterModifierData& aData,
                                                                const TRef<IBSONObject>& aDoc,
                                                                IKorvanIDConvertor* aConvertor) {
  WriteModifier(aData, aDoc, aConvertor);
  aDoc->AddInteger("ObjectType", kotPainterModifier);
  aDoc->AddInteger("DiapazonType", aData.DiapazonType());
  // Created empty and filled in place, one document per range in list order.
  TRef<IBSONArray> ranges = aDoc->AddArray("Diapazons", nullptr);
  for (int32_t i = 0; i < aData.Modifiers().Count(); ++i) {
    const TDiapazonPainterModifierData& range = *aData.Modifiers().GetItem(i);
    TRef<IBSONObject> item = ranges->AddObject(nullptr);
    item->AddString("caption", range.Diapazon().Caption);
    TSimpleTypeBSONSerializer::VariantToBson(range.Diapazon().Value, item, "value");
    PainterModifierListToBSON(range.Modifiers(), item);
  }
}

void TKorvanModifiersBSONSerializer::FieldPainterModifierFromBSON(TFieldPainterModifierData& aData,
                                                                  const TRef<IBSONObject>& aDoc,
                                                                  IKorvanIDConvertor* aConvertor) {
  ReadFieldPainterModifier(aData, aDoc, aConvertor);
}

void TKorvanModifiersBSONSerializer::PainterModifierListToBSON(const TPainterModifierDataList& aList,
                                                               const TRef<IBSONObject>& aDoc) {
  // The array is built apart from aDoc and added under "Painters" once every item is written.
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  for (int32_t i = 0; i < aList.Count(); ++i)
    PainterModifierToBSON(*aList.GetItem(i), array->AddObject(nullptr));
  aDoc->AddArray("Painters", array);
}

void TKorvanModifiersBSONSerializer::PainterModifierListFromBSON(TPainterModifierDataList& aList,
                                                                 const TRef<IBSONObject>& aDoc) {
  // Appends to aList; clear it first to replace its content.
  ReadPainterModifiers(aList, aDoc);
}

void TKorvanModifiersBSONSerializer::PainterModifierToBSON(const TPainterModifierData& aData,
                                                           const TRef<IBSONObject>& aDoc) {
  aDoc->AddGUID("id", aData.ID());
  aDoc->AddString("caption", aData.Caption());
  // PainterType is widened to the integer written; reading narrows it back to 16 bits, so a value
  // outside -32768..32767 from another producer wraps, e.g. 40000 reads as -25536.
  aDoc->AddInteger("type", aData.PainterType());
  aDoc->AddString("Modifications", aData.Modifications());
}

void TKorvanModifiersBSONSerializer::PainterModifierFromBSON(TPainterModifierData& aData,
                                                             const TRef<IBSONObject>& aDoc) {
  ReadPainterModifier(aData, aDoc);
}
