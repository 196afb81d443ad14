// Binary forms of host data: value lists, and the pen, brush and font records with the version word
// that selects their layout. The first byte picks the form.
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "KorvanLib/Serial/ValueLists.h"
#include "fuzz/FuzzSupport.h"

namespace {

void LoadValueList(std::string_view aBytes) {
  TRef<TValueList> list = MakeRef<TValueList>();
  list->LoadFromBytes(std::vector<uint8_t>(aBytes.begin(), aBytes.end()));
  for (int32_t i = 0; i < list->Count(); ++i) list->HasValue(i);
  TRef<TValueList> copy = MakeRef<TValueList>();
  copy->Assign(list.Get());
  copy->Cleanup();
  list->SaveToBytes();
}

void LoadGraphicRecords(uint8_t aForm, std::string_view aBytes) {
  TDataVersionKeeper keeper;
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  switch (aForm % 3) {
  case 0: {
    // The version word, then one record of each kind in that layout.
    ReadDataVersion(stream);
    TPenAttrsEx pen = ReadPenAttrs(stream);
    TBrushAttrsEx brush = ReadBrushAttrs(stream);
    TFontAttrsEx font = ReadFontAttrs(stream);
    NormalizeFontAttrs(font);
    FontName(font);
    TMemoryStream saved;
    WritePenAttrs(saved, pen);
    WriteBrushAttrs(saved, brush);
    WriteFontAttrs(saved, font);
    break;
  }
  case 1:
    ReadPenAttrsV257(stream);
    ReadBrushAttrsV257(stream);
    break;
  default:
    ReadPenAttrsV261(stream);
    ReadBrushAttrsV261(stream);
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  std::string_view bytes = fuzz::Text(aData + 1, aSize - 1);
  try {
    if (aData[0] < 128)
      LoadValueList(bytes);
    else
      LoadGraphicRecords(aData[0], bytes);
  } catch (const Exception&) {
  }
  return 0;
}
