#pragma once
// BSON forms of host ids, string lists, map objects (shapes, contours, semantic tables, records, values,
// topology links), rasters and vector images with their figures and grid formats.
// Readers follow the rules of the metadata documents: an absent key read always gives its null value, a
// value of the wrong kind, a value out of range or a missing nested document raises EKorvanBsonError
// naming the key, and what was read before stays read.

#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"
#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "KorvanLib/Model/KorvanIDs.h"
#include "Libraries/QelLib/serial/BSON.h"

class TRasterData;

// Ids of host objects under a key: the id form of a TBinId and the text form of a TKorvanID
// ("id;{GUID};@name", each part only when set; the id passes through the convertor's global form, but
// for a held global id, whose global text is written as it is).
class TKorvanIDSerializer {
public:
  TKorvanIDSerializer() = delete;

  // Nothing for the null id, else the converted 12-digit text.
  static void IDToBSON(const TBinId& anID, const std::string& aKey, IKorvanIDConvertor* aConvertor,
                       const TRef<IBSONObject>& aDoc);
  // Absent: the null id; an int64 is a packed id; a string goes through the convertor's local form.
  static TBinId IDFromBSON(const std::string& aKey, const TRef<IBSONObject>& aDoc,
                           IKorvanIDConvertor* aConvertor);

  static std::string KorvanIDToText(const TKorvanID& anID, IKorvanIDConvertor* aConvertor);
  // A malformed id text raises; a GUID text that does not parse gives the empty GUID.
  static TKorvanID KorvanIDFromText(std::string_view aText, IKorvanIDConvertor* aConvertor);

  // Nothing when the text form is empty.
  static void KorvanIDToBSON(const TKorvanID& anID, const std::string& aTag, IKorvanIDConvertor* aConvertor,
                             const TRef<IBSONObject>& aDoc);
  static void ToBson(const TKorvanID& anID, const std::string& aTag, IKorvanIDConvertor* aConvertor,
                     const TRef<IBSONObject>& aDoc) {
    KorvanIDToBSON(anID, aTag, aConvertor, aDoc);
  }
  // Absent: a cleared id; a string is the text form; a document the older form {"TypeID", "ID"}.
  static TKorvanID KorvanIDFromBSON(const std::string& aTag, const TRef<IBSONObject>& aDoc,
                                    IKorvanIDConvertor* aConvertor);
  static TKorvanID FromBson(const std::string& aTag, const TRef<IBSONObject>& aDoc,
                            IKorvanIDConvertor* aConvertor) {
    return KorvanIDFromBSON(aTag, aDoc, aConvertor);
  }
  // The same without a convertor, for documents that keep ids as they are held: a global id text (the
  // text form of a held global id) is held again rather than refused.
  static TKorvanID HeldKorvanIDFromBSON(const std::string& aTag, const TRef<IBSONObject>& aDoc);

  // One text form per id, empty ones included.
  static TRef<IBSONArray> ToBson(const TKorvanIDDynArray& anIDs, IKorvanIDConvertor* aConvertor);
  static TKorvanIDDynArray FromBson(const TRef<IBSONArray>& anArray, IKorvanIDConvertor* aConvertor);

  // [{"ID": text form}, ...] under aKey; nothing for no ids.
  static void KorvanIDsToBSON(const TKorvanIDDynArray& anIDs, const std::string& aKey,
                              IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc);
  static TKorvanIDDynArray KorvanIDsFromBSON(const std::string& aKey, const TRef<IBSONObject>& aDoc,
                                             IKorvanIDConvertor* aConvertor);
  // The same for 12-digit local id texts; reading replaces the list's content.
  static void IDsToBSON(const std::vector<std::string>& anIDs, const std::string& aKey,
                        IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc);
  static void IDsFromBSON(std::vector<std::string>& anIDs, const std::string& aKey,
                          IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc);
};

// String lists as an array of strings under a tag.
class TTypesBSONSerializer {
public:
  TTypesBSONSerializer() = delete;

  static void ToBSON(const std::string& aTag, const std::vector<std::string>& aStrings,
                     const TRef<IBSONObject>& aDoc);
  // Appends the array's strings (none when the tag is absent).
  static void FromBSON(const std::string& aTag, std::vector<std::string>& aStrings,
                       const TRef<IBSONObject>& aDoc);
};

// Map objects and their parts. Writers of whole documents clear the target first; the writers of
// semantic tables, records and values add to the given document or array.
class TKorvanMapObjectsDataBSONSerializer {
public:
  TKorvanMapObjectsDataBSONSerializer() = delete;

  static TRef<IBSONObject> ToBSON(const TShapeData& aShape, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  static void FromBSON(TShapeData& aShape, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
  static TRef<IBSONArray> ToBSON(const TShapeDataList& aList, const TRef<IBSONArray>& anArray,
                                 IKorvanIDConvertor* aConvertor);
  static void FromBSON(TShapeDataList& aList, const TRef<IBSONArray>& anArray,
                       IKorvanIDConvertor* aConvertor);

  // {"VertexDefinition": ["x", "y", "c"], "Parts": [{"Closed", "Vertexes": [[x, y, c], ...]}, ...]}
  static TRef<IBSONObject> TContourToBSON(const TContour& aContour, const TRef<IBSONObject>& aDoc);
  static void TContourFromBSON(TContour& aContour, const TRef<IBSONObject>& aDoc);

  static TRef<IBSONObject> ToBSON(const TMapObjectData& anObject, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  // A document without "Version" 1 raises "Неподдерживаемый формат TMapObjectData" before anything is
  // read. Without "AreaID", "SemTables" or "TopoLinks" those parts stay; the tables read are added to the
  // object's.
  static void FromBSON(TMapObjectData& anObject, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor);
  static TRef<IBSONArray> ToBSON(const TMapObjectDataList& aList, const TRef<IBSONArray>& anArray,
                                 IKorvanIDConvertor* aConvertor);
  static void FromBSON(TMapObjectDataList& aList, const TRef<IBSONArray>& anArray,
                       IKorvanIDConvertor* aConvertor);
  static TRef<IBSONObject> ToBSON(const TSectorData& aSector, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  static void FromBSON(TSectorData& aSector, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);

  static TRef<IBSONObject> ToBSON(const TSemDataTable& aTable, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  static void FromBSON(TSemDataTable& aTable, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
  static TRef<IBSONArray> ToBSON(const TSemDataTableList& aList, const TRef<IBSONArray>& anArray,
                                 IKorvanIDConvertor* aConvertor);
  // Adds the tables read to the list's.
  static void FromBSON(TSemDataTableList& aList, const TRef<IBSONArray>& anArray,
                       IKorvanIDConvertor* aConvertor);
  static TRef<IBSONObject> ToBSON(const TSemDataRecord& aRecord, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  static void FromBSON(TSemDataRecord& aRecord, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor);
  static TRef<IBSONArray> ToBSON(const TSemDataRecordList& aList, const TRef<IBSONArray>& anArray,
                                 IKorvanIDConvertor* aConvertor);
  static void FromBSON(TSemDataRecordList& aList, const TRef<IBSONArray>& anArray,
                       IKorvanIDConvertor* aConvertor);
  static TRef<IBSONObject> ToBSON(const TFieldValue& aValue, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor);
  // Without "FieldType" the type is found from the value.
  static void FromBSON(TFieldValue& aValue, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
  static TRef<IBSONArray> ToBSON(const TFieldValueList& aList, const TRef<IBSONArray>& anArray,
                                 IKorvanIDConvertor* aConvertor);
  static void FromBSON(TFieldValueList& aList, const TRef<IBSONArray>& anArray,
                       IKorvanIDConvertor* aConvertor);
  // "Name" and "Caption", each only when not empty.
  static void ToBSON(const TFieldID& anID, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
  static TFieldID FieldIDFromBSON(const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
  static void ToBSON(const TTopoLinksData& aLinks, const TRef<IBSONObject>& aDoc,
                     IKorvanIDConvertor* aConvertor);
  static void FromBSON(TTopoLinksData& aLinks, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);

  // The metadata header, "AreaID", "Num", "FileName", the four "Reper..." margins, "Color", "ObjectType" 10.
  static TRef<IBSONObject> ToBSON(const TRasterData& aRaster, IKorvanIDConvertor* aConvertor);
  static void FromBSON(TRasterData& aRaster, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor);
};

// Vector images, their figures, grid cells and grid formats. Every writer clears its target first.
class TKorvanVectImagesDataBSONSerializer {
public:
  TKorvanVectImagesDataBSONSerializer() = delete;

  static TRef<IBSONObject> ToBSON(const TVectImageData& anImage, const TRef<IBSONObject>& aDoc);
  static void FromBSON(TVectImageData& anImage, const TRef<IBSONObject>& aDoc);
  // The keys of the kind the document's "FigureType" names are read; a figure that is not of that kind (or
  // a descendant of it) raises the invalid type-cast error.
  static TRef<IBSONObject> ToBSON(const TFigureData& aFigure, const TRef<IBSONObject>& aDoc);
  static void FromBSON(TFigureData& aFigure, const TRef<IBSONObject>& aDoc);
  static TRef<IBSONObject> ToBSON(const TGridCell& aCell, const TRef<IBSONObject>& aDoc);
  static void FromBSON(TGridCell& aCell, const TRef<IBSONObject>& aDoc);
  static TRef<IBSONArray> ToBSON(const TGridContents& aContents, const TRef<IBSONArray>& anArray);
  static void FromBSON(TGridContents& aContents, const TRef<IBSONArray>& anArray);
  // Every kind is written, and writing makes every kind present in the list; reading drops the list's
  // kinds and reads every key into its kind. A grid figure's writer does the same to the grid's lists.
  static TRef<IBSONObject> TFormatDataListToBSON(TFormatDataList& aList, const TRef<IBSONObject>& aDoc);
  static void TFormatDataListFromBSON(TFormatDataList& aList, const TRef<IBSONObject>& aDoc);
  static TRef<IBSONObject> TGridFormatToBSON(TGridFormat& aFormat, const TRef<IBSONObject>& aDoc);
  static void TGridFormatFromBSON(TGridFormat& aFormat, const TRef<IBSONObject>& aDoc);
  static TRef<IBSONArray> TGridFormatsToBSON(TGridFormats& aFormats, const TRef<IBSONArray>& anArray);
  static void TGridFormatsFromBSON(TGridFormats& aFormats, const TRef<IBSONArray>& anArray);
};
