/*
 * The base serializer raises EAbstractError with the text "Abstract Error" from every load and
 * save, through one helper that never returns. No member reads or writes a byte or touches its
 * target before raising. A derived serializer therefore raises for each operation it does not
 * override, while a caller holding the base type reaches the override for those it does.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.Serializers.h"

#include "KorvanLib/Metadata/KorvanData.MetaData.h"

namespace {
// Marked noreturn so that the style loader, which is declared to return uint16_t, can end in this
// call with no return statement.
[[noreturn]] void AbstractCall() { throw EAbstractError("Abstract Error"); }
}  // namespace

// Each definition ignores all of its arguments, so when the error is raised the stream position
// and the target are exactly as the caller passed them.
void TKorvanDataSerializer::LoadFromStream(TStream&, TAreaData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TAreaData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TProjectData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TProjectData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TRasterMapData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TRasterMapData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TVectorMapData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TVectorMapData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TLayerData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TLayerData&) { AbstractCall(); }
// This is the only operation with a result, and its body needs no return value only because
// AbstractCall never returns.
uint16_t TKorvanDataSerializer::LoadFromStream(TStream&, TStyleData&, bool) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TStyleData&, bool) { AbstractCall(); }
void TKorvanDataSerializer::SaveExtToStream(TStream&, const TStyleData&) { AbstractCall(); }
// The table callback is never invoked here, so a caller cannot rely on it having run when this
// raises.
void TKorvanDataSerializer::LoadFromStream(TStream&, TSemTableData&, const TSyncWithBaseTable&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TSemTableData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TRefBookData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TRefBookData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TPainterDataList&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TPainterDataList&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TPainterData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TPainterData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TComplexShapeData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TComplexShapeData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TComplexShapeDataList&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TComplexShapeDataList&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TComplexMapObjectData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TComplexMapObjectData&) { AbstractCall(); }
void TKorvanDataSerializer::LoadFromStream(TStream&, TComplexSectorData&) { AbstractCall(); }
void TKorvanDataSerializer::SaveToStream(TStream&, const TComplexSectorData&) { AbstractCall(); }
