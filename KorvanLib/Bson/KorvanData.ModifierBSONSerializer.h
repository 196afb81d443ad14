#pragma once
// BSON documents of the modifiers: field modifiers, style modifiers and field painter modifiers with
// their painter modifications. Readers follow the rules of the metadata documents; the lists of painter
// modifications and of ranges that a document holds are appended to those the object holds.

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/QelLib/serial/BSON.h"

// Each writer adds to the given document. The header ids are written and read without a convertor;
// "StyleID" and "TableID" go through the given one (may be nil).
class TKorvanModifiersBSONSerializer {
public:
  TKorvanModifiersBSONSerializer() = delete;

  static void FieldModifierToBSON(const TFieldModifierData& aData, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor = nullptr);
  static void FieldModifierFromBSON(TFieldModifierData& aData, const TRef<IBSONObject>& aDoc,
                                    IKorvanIDConvertor* aConvertor = nullptr);
  static void StyleModifierToBSON(const TStyleModifierData& aData, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor = nullptr);
  static void StyleModifierFromBSON(TStyleModifierData& aData, const TRef<IBSONObject>& aDoc,
                                    IKorvanIDConvertor* aConvertor = nullptr);
  static void FieldPainterModifierToBSON(const TFieldPainterModifierData& aData,
                                         const TRef<IBSONObject>& aDoc,
                                         IKorvanIDConvertor* aConvertor = nullptr);
  static void FieldPainterModifierFromBSON(TFieldPainterModifierData& aData, const TRef<IBSONObject>& aDoc,
                                           IKorvanIDConvertor* aConvertor = nullptr);
  // The list as the array "Painters" of aDoc; reading appends new items of the list's owner.
  static void PainterModifierListToBSON(const TPainterModifierDataList& aList, const TRef<IBSONObject>& aDoc);
  static void PainterModifierListFromBSON(TPainterModifierDataList& aList, const TRef<IBSONObject>& aDoc);
  static void PainterModifierToBSON(const TPainterModifierData& aData, const TRef<IBSONObject>& aDoc);
  static void PainterModifierFromBSON(TPainterModifierData& aData, const TRef<IBSONObject>& aDoc);
};
