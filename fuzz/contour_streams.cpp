// Stream forms of contours and of command paths, every stream version. The first byte picks the form;
// for command paths the next two bytes are the stream version (little-endian).
#include "Libraries/QelLib/geometry/Complex.Queries.h"
#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "fuzz/FuzzSupport.h"

namespace {

void LoadContour(std::string_view aBytes) {
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  TRef<TContour> contour = MakeRef<TContour>();
  contour->LoadFromStream(stream);
  TDRect bounds;
  contour->GetBounds(bounds);
  contour->GetSimpleSquare();
  contour->GetPerimeter();
  TMemoryStream saved;
  contour->SaveToStream(saved);
}

void LoadCommandPath(uint16_t aVersion, std::string_view aBytes) {
  TMemoryStream stream = fuzz::StreamOf(aBytes);
  TComplexContour contour;
  contour.LoadFromStream(stream, aVersion);
  const int32_t count = contour.CommandCount();
  for (int32_t i = 0; i < count; ++i) contour.GetCom(i);
  TDRect bounds;
  GetBounds(contour, bounds, false);
  GetSimpleSquare(contour);
  GetPerimeter(contour);
  TMemoryStream saved;
  contour.SaveToStream(saved);
  saved.SetPosition(0);
  TComplexContour again;
  again.LoadFromStream(saved, ComplexStreamVersionDefault);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 3) return 0;
  const uint16_t version = static_cast<uint16_t>(aData[1] | (aData[2] << 8));
  std::string_view bytes = fuzz::Text(aData + 3, aSize - 3);
  try {
    if (aData[0] & 1)
      LoadCommandPath(version, bytes);
    else
      LoadContour(bytes);
  } catch (const Exception&) {
  }
  return 0;
}
