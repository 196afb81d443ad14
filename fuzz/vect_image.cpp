// Binary form of vector images: a form byte (even: an image, odd: a grid format list), the version word
// of the layout (16 bits), then the bytes. What reads is written back and read again.
#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.Binary.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 3) return 0;
  TDataVersionKeeper keeper(static_cast<uint16_t>(aData[1] | (aData[2] << 8)));
  TMemoryStream stream = fuzz::StreamOf(fuzz::Text(aData + 3, aSize - 3));
  TKorvanVectImagesDataBinarySerializer serializer;
  try {
    TMemoryStream saved;
    if (aData[0] % 2 == 0) {
      TVectImageData image;
      serializer.LoadFromStream(stream, image);
      image.GetBounds();
      serializer.SaveToStream(saved, image);
      saved.SetPosition(0);
      TDataVersionKeeper current(CurrentDataVersion);
      TVectImageData again;
      serializer.LoadFromStream(saved, again);
    } else {
      TFormatDataList list;
      serializer.LoadFormatDataListFromStream(stream, list);
      serializer.SaveFormatDataListToStream(saved, list);
    }
  } catch (const Exception&) {
  }
  return 0;
}
