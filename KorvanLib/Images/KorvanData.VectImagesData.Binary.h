#pragma once
// The binary form of vector images and their grid parts in the layouts of the host database.

#include <cstdint>

#include "Libraries/QelLib/foundation/BytesUtils.h"

class TStream;
class TVectImageData;
class TFigureData;
class TFormatDataList;
class TGridFormat;
class TGridFormats;
class TGridCell;
class TGridContents;

// Readers follow DataVersion; writers write the current layout. A reader reads field by field into its
// target: a short or malformed stream raises EReadError and leaves the fields read before the failure,
// the others as they were. A list is emptied first and keeps the items read before a failure: an image
// its figures, contents their cells, cell formats their formats (the item that fails is not kept), a
// format list its records. Enumeration bytes are taken as stored; a negative count reads no item. The
// map figure's own fields are plain reads: what the stream no longer holds keeps its value.
class TKorvanVectImagesDataBinarySerializer {
public:
  // Figures that an image holds at most in its form (its count is a signed 16-bit number).
  static constexpr int32_t kMaxFigureCount = 32767;

  // Writing more than kMaxFigureCount figures raises EWriteError before anything is written.
  void LoadFromStream(TStream& aStream, TVectImageData& anImage);
  void SaveToStream(TStream& aStream, const TVectImageData& anImage);
  // The figure's record without its code, read into the figure's own class.
  void LoadFromStream(TStream& aStream, TFigureData& aFigure);
  void SaveToStream(TStream& aStream, const TFigureData& aFigure);
  void LoadFromStream(TStream& aStream, TGridFormats& aFormats);
  void SaveToStream(TStream& aStream, const TGridFormats& aFormats);
  void LoadFromStream(TStream& aStream, TGridFormat& aFormat);
  void SaveToStream(TStream& aStream, const TGridFormat& aFormat);
  void LoadFromStream(TStream& aStream, TGridCell& aCell);
  void SaveToStream(TStream& aStream, const TGridCell& aCell);
  void LoadFromStream(TStream& aStream, TGridContents& aContents);
  void SaveToStream(TStream& aStream, const TGridContents& aContents);
  // A count byte, then each present kind's byte and payload in kind order; a kind above 12 is refused.
  // Reading drops every kind first, then reads each record into the entry of its kind. The payloads are
  // the records as they lie in memory, nothing normalised; a font name length above 64 is refused.
  void LoadFormatDataListFromStream(TStream& aStream, TFormatDataList& aList);
  void SaveFormatDataListToStream(TStream& aStream, const TFormatDataList& aList);

  // A flag byte, then when it is not 0 an Int32 count and the bytes. Reading refuses a count below 0 or
  // above the bytes left; a flag of 0 gives no bytes.
  static uint8_t ReadOptionalBytes(TStream& aStream, TBytes& aBytes);
  static void WriteOptionalBytes(TStream& aStream, uint8_t aFlag, const TBytes& aBytes);
};
