// Readers of the BSON documents of the host data: metadata objects, modifiers, ids, map objects, vector
// images and mapping schemes. The first byte picks the reader (and whether ids go through a convertor),
// the rest is the document; readers of arrays take the array under "a". Each reader runs into a fresh
// object, whose document is then written and must read back.
#include <functional>

#include "Libraries/CoordinateSystems/Transformer.h"
#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "KorvanLib/Bson/KorvanData.ModifierBSONSerializer.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.Schemes.h"
#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "Libraries/QelLib/serial/BSON.h"
#include "fuzz/FuzzSupport.h"

namespace {

using M = TKorvanMetaDataBSONSerializer;
using O = TKorvanMapObjectsDataBSONSerializer;
using V = TKorvanVectImagesDataBSONSerializer;
using TDoc = TRef<IBSONObject>;

// Global ids are "G" and the local text; another text has no local id.
class TPrefixConvertor : public TRefObject, public IKorvanIDConvertor {
public:
  // Local text "12" becomes global "G12".
  std::string ToGlobalID(std::string_view aLocalID) override { return "G" + std::string(aLocalID); }
  // One leading "G" is stripped, so "G12" gives "12" and "12" gives an empty string; a local id
  // sent to global and back returns unchanged.
  std::string ToLocalID(std::string_view aGlobalID) override {
    return aGlobalID.starts_with("G") ? std::string(aGlobalID.substr(1)) : std::string();
  }
};

// Every writer that fills a document it is given gets a fresh one from here, so nothing carries
// over between reads.
TDoc NewDoc() { return TBSON::CreateBSONObject(); }
TRef<IBSONArray> NewArray() { return TBSON::CreateBSONArray(); }

// The array under "a" (an empty one when absent or of another kind).
TRef<IBSONArray> ArrayOf(const TDoc& aDoc) {
  // The value is checked for null and for its kind before use; falling back to an empty array lets
  // list readers run on a document without "a" instead of failing there.
  TRef<IBSONValue> value = aDoc->Values("a");
  if (value && value->VType() == BsonRead::kArray) return value->AsBSONArray();
  return NewArray();
}

// Wrap puts the array where ArrayOf looks for it, so a list reader's output can be fed back to
// that same reader.
TDoc Wrap(const TRef<IBSONArray>& anArray) {
  TDoc doc = NewDoc();
  doc->AddArray("a", anArray);
  return doc;
}

// A reader over a document that returns the document its object writes back, and the writer of its seed
// (the document of a fresh object).
struct TReader {
  const char* Name;
  // Takes the parsed document and the convertor, which may be null, and returns the document that
  // the freshly read object writes.
  std::function<TDoc(const TDoc&, IKorvanIDConvertor*)> Read;
  std::function<TDoc(IKorvanIDConvertor*)> Seed;
};

// Metadata objects with ToBSON/FromBSON of the metadata serializer.
template <class T> TReader Meta(const char* aName) {
  // Both directions pass the convertor, so ids are mapped on the way in and on the way out when it
  // is set.
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
            TRef<T> data = MakeRef<T>();
            M::FromBSON(*data, aDoc, aConv);
            return M::ToBSON(*data, aConv);
          },
          [](IKorvanIDConvertor* aConv) { return M::ToBSON(*MakeRef<T>(), aConv); }};
}

// The convertor is ignored; the casts select the TPainterData overloads, and the writer fills the
// fresh document it is given.
template <class T> TReader Painter(const char* aName) {
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor*) {
            TRef<T> painter = MakeRef<T>();
            M::FromBSON(static_cast<TPainterData&>(*painter), aDoc);
            return M::ToBSON(static_cast<const TPainterData&>(*painter), NewDoc());
          },
          [](IKorvanIDConvertor*) { return M::ToBSON(static_cast<const TPainterData&>(*MakeRef<T>()), NewDoc()); }};
}

// The item lives on the stack and is handled through the TTransformItem overloads, with no
// convertor.
template <class T> TReader TransformItem(const char* aName) {
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor*) {
            T item;
            M::FromBSON(static_cast<TTransformItem&>(item), aDoc);
            return M::ToBSON(static_cast<const TTransformItem&>(item), NewDoc());
          },
          [](IKorvanIDConvertor*) { return M::ToBSON(static_cast<const TTransformItem&>(T()), NewDoc()); }};
}

// The vector image serializer reads and writes the figure through its TFigureData base, with no
// convertor.
template <class T> TReader Figure(const char* aName) {
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor*) {
            TRef<T> figure = MakeRef<T>();
            V::FromBSON(static_cast<TFigureData&>(*figure), aDoc);
            return V::ToBSON(static_cast<const TFigureData&>(*figure), NewDoc());
          },
          [](IKorvanIDConvertor*) { return V::ToBSON(static_cast<const TFigureData&>(*MakeRef<T>()), NewDoc()); }};
}

// Map object parts whose readers and writers take (object, document, convertor).
template <class T> TReader Part(const char* aName) {
  // The object serializer writes into a fresh document and maps ids through the convertor when one
  // is given.
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
            TRef<T> part = MakeRef<T>();
            O::FromBSON(*part, aDoc, aConv);
            return O::ToBSON(*part, NewDoc(), aConv);
          },
          [](IKorvanIDConvertor* aConv) { return O::ToBSON(*MakeRef<T>(), NewDoc(), aConv); }};
}

// Lists of map object parts read from and written to the array under "a".
template <class T, class... Args> TReader PartList(const char* aName, Args... anArgs) {
  // The lambdas capture anArgs by value and pass them to T's constructor on each call: shape_list
  // builds TShapeDataList(true) every time, while field_value_list passes nothing.
  return {aName,
          [=](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
            T list(anArgs...);
            O::FromBSON(list, ArrayOf(aDoc), aConv);
            return Wrap(O::ToBSON(list, NewArray(), aConv));
          },
          [=](IKorvanIDConvertor* aConv) {
            T list(anArgs...);
            return Wrap(O::ToBSON(list, NewArray(), aConv));
          }};
}

// The scheme, whose ToBson/FromBson take a convertor (unused).
template <class T> TReader Scheme(const char* aName) {
  // The scheme reads and writes itself, and its writer returns a new document rather than filling
  // one it is given.
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
            TRef<T> scheme = MakeRef<T>();
            scheme->FromBson(aDoc, aConv);
            return scheme->ToBson(aConv);
          },
          [](IKorvanIDConvertor* aConv) { return MakeRef<T>()->ToBson(aConv); }};
}

// The scheme's mappers with ToBson/FromBson.
template <class T> TReader Mapper(const char* aName) {
  // The mapper takes no convertor; its ToBson returns the document.
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor*) {
            TRef<T> mapper = MakeRef<T>();
            mapper->FromBson(aDoc);
            return mapper->ToBson();
          },
          [](IKorvanIDConvertor*) { return MakeRef<T>()->ToBson(); }};
}

// The pair is a plain value built on the stack, so each call starts from a default pair.
template <class T> TReader Pair(const char* aName) {
  return {aName,
          [](const TDoc& aDoc, IKorvanIDConvertor*) {
            T pair;
            pair.FromBson(aDoc);
            return pair.ToBson();
          },
          [](IKorvanIDConvertor*) { return T().ToBson(); }};
}

// The table is a function-local static built once on first call; its order fixes which first byte
// reaches which reader, so adding or moving an entry changes what every corpus input selects.
const std::vector<TReader>& Readers() {
  static const std::vector<TReader> readers = {
      Meta<TAreaData>("area"),
      Meta<TProjectData>("project"),
      Meta<TVectorMapData>("vector_map"),
      Meta<TRasterMapData>("raster_map"),
      Meta<TLayerData>("layer"),
      Meta<TSemTableData>("sem_table"),
      Meta<TRefBookData>("ref_book"),
      Meta<TStyleData>("style"),
      Meta<TProjectContentData>("project_content"),
      Meta<TTopoRelationData>("topo_relation"),
      Meta<TTableData>("table"),
      {"db_table",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         TRef<TDbTableData> table = MakeRef<TDbTableData>();
         // The db table uses separately named functions, and its writer returns a document instead
         // of filling one.
         M::DbTableDataFromBSON(*table, aDoc, aConv);
         return M::DbTableDataToBSON(*table, aConv);
       },
       [](IKorvanIDConvertor* aConv) { return M::DbTableDataToBSON(*MakeRef<TDbTableData>(), aConv); }},
      {"field",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         TRef<TFieldData> field = MakeRef<TFieldData>();
         M::FromBSON(*field, aDoc, aConv);
         return M::ToBSON(*field, NewDoc(), aConv);
       },
       [](IKorvanIDConvertor* aConv) { return M::ToBSON(*MakeRef<TFieldData>(), NewDoc(), aConv); }},
      {"field_list",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The list is read from the array under "a" and written into a new array that Wrap puts
         // back under "a".
         TFieldDataList list(true);
         M::TFieldDataListFromBSON(list, ArrayOf(aDoc), aConv);
         TRef<IBSONArray> out = NewArray();
         M::TFieldDataListToBSON(list, out, aConv);
         return Wrap(out);
       },
       [](IKorvanIDConvertor* aConv) {
         TFieldDataList list(true);
         // The seed list holds one default field, so its written array has one element.
         list.Add(MakeRef<TFieldData>().Get());
         TRef<IBSONArray> array = NewArray();
         M::TFieldDataListToBSON(list, array, aConv);
         return Wrap(array);
       }},
      {"index",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         TRef<TIndexData> index = MakeRef<TIndexData>();
         M::FromBSON(*index, aDoc);
         return M::ToBSON(*index, NewDoc());
       },
       [](IKorvanIDConvertor*) { return M::ToBSON(*MakeRef<TIndexData>(), NewDoc()); }},
      Painter<TStdPainterData>("std_painter"),
      Painter<TTextPainterData>("text_painter"),
      Painter<TSymbolPainterData>("symbol_painter"),
      {"painter_list",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The painter list reads and writes with no convertor.
         TPainterDataList list(true);
         M::FromBSON(list, ArrayOf(aDoc));
         return Wrap(M::ToBSON(list, NewArray()));
       },
       [](IKorvanIDConvertor*) {
         TPainterDataList list(true);
         list.Add(MakeRef<TStdPainterData>().Get());
         list.Add(MakeRef<TTextPainterData>().Get());
         list.Add(MakeRef<TSymbolPainterData>().Get());
         return Wrap(M::ToBSON(list, NewArray()));
       }},
      {"transform_list",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // Items are added as unique pointers, so the list owns each one.
         TTransformData list;
         M::FromBSON(list, ArrayOf(aDoc));
         return Wrap(M::ToBSON(list, NewArray()));
       },
       [](IKorvanIDConvertor*) {
         TTransformData list;
         // The seed holds a translation and a rotation, so two kinds of item appear in its array.
         list.Add(std::make_unique<TTransformTranslationItem>());
         list.Add(std::make_unique<TTransformRotationItem>());
         return Wrap(M::ToBSON(list, NewArray()));
       }},
      TransformItem<TTransformTranslationItem>("translation"),
      TransformItem<TTransformScalingItem>("scaling"),
      TransformItem<TTransformShearItem>("shear"),
      TransformItem<TTransformRotationItem>("rotation"),
      {"project_list",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The project list reads the whole document, not the array under "a", and its writer
         // returns its own document, so no Wrap is used.
         Generics::TRefObjectList<TProjectData> list(true);
         M::ProjectDataListFromBSON(aDoc, list, aConv);
         return M::ProjectDataListToBSON(list, aConv);
       },
       [](IKorvanIDConvertor* aConv) {
         Generics::TRefObjectList<TProjectData> list(true);
         list.Add(MakeRef<TProjectData>().Get());
         return M::ProjectDataListToBSON(list, aConv);
       }},
      {"field_modifier",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The modifier writers fill a document they are given, so each Read makes out before
         // writing into it.
         TRef<TFieldModifierData> data = MakeRef<TFieldModifierData>();
         TKorvanModifiersBSONSerializer::FieldModifierFromBSON(*data, aDoc, aConv);
         TDoc out = NewDoc();
         TKorvanModifiersBSONSerializer::FieldModifierToBSON(*data, out, aConv);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = NewDoc();
         TKorvanModifiersBSONSerializer::FieldModifierToBSON(*MakeRef<TFieldModifierData>(), doc, aConv);
         return doc;
       }},
      {"style_modifier",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         TRef<TStyleModifierData> data = MakeRef<TStyleModifierData>();
         TKorvanModifiersBSONSerializer::StyleModifierFromBSON(*data, aDoc, aConv);
         TDoc out = NewDoc();
         TKorvanModifiersBSONSerializer::StyleModifierToBSON(*data, out, aConv);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = NewDoc();
         TKorvanModifiersBSONSerializer::StyleModifierToBSON(*MakeRef<TStyleModifierData>(), doc, aConv);
         return doc;
       }},
      {"field_painter_modifier",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         TRef<TFieldPainterModifierData> data = MakeRef<TFieldPainterModifierData>();
         TKorvanModifiersBSONSerializer::FieldPainterModifierFromBSON(*data, aDoc, aConv);
         TDoc out = NewDoc();
         TKorvanModifiersBSONSerializer::FieldPainterModifierToBSON(*data, out, aConv);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = NewDoc();
         TKorvanModifiersBSONSerializer::FieldPainterModifierToBSON(*MakeRef<TFieldPainterModifierData>(), doc,
                                                                    aConv);
         return doc;
       }},
      {"painter_modifier_list",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The list and each item are built with the same text, "000000000001", and the list is
         // read from the whole document.
         TPainterModifierDataList list("000000000001", true);
         TKorvanModifiersBSONSerializer::PainterModifierListFromBSON(list, aDoc);
         TDoc out = NewDoc();
         TKorvanModifiersBSONSerializer::PainterModifierListToBSON(list, out);
         return out;
       },
       [](IKorvanIDConvertor*) {
         TPainterModifierDataList list("000000000001", true);
         list.Add(MakeRef<TPainterModifierData>("000000000001").Get());
         TDoc doc = NewDoc();
         TKorvanModifiersBSONSerializer::PainterModifierListToBSON(list, doc);
         return doc;
       }},
      {"painter_modifier",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         TRef<TPainterModifierData> data = MakeRef<TPainterModifierData>();
         TKorvanModifiersBSONSerializer::PainterModifierFromBSON(*data, aDoc);
         TDoc out = NewDoc();
         TKorvanModifiersBSONSerializer::PainterModifierToBSON(*data, out);
         return out;
       },
       [](IKorvanIDConvertor*) {
         TDoc doc = NewDoc();
         TKorvanModifiersBSONSerializer::PainterModifierToBSON(*MakeRef<TPainterModifierData>(), doc);
         return doc;
       }},
      {"id",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The "ID", "KID" and "IDs" keys are read from the same document one after another and
         // all written into one out, each through the convertor.
         TBinId id = TKorvanIDSerializer::IDFromBSON("ID", aDoc, aConv);
         TDoc out = NewDoc();
         TKorvanIDSerializer::IDToBSON(id, "ID", aConv, out);
         TKorvanID kid = TKorvanIDSerializer::KorvanIDFromBSON("KID", aDoc, aConv);
         TKorvanIDSerializer::KorvanIDToBSON(kid, "KID", aConv, out);
         TKorvanIDDynArray ids = TKorvanIDSerializer::KorvanIDsFromBSON("IDs", aDoc, aConv);
         TKorvanIDSerializer::KorvanIDsToBSON(ids, "IDs", aConv, out);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = NewDoc();
         TKorvanIDSerializer::IDToBSON(StrToBinId("00000000002A"), "ID", aConv, doc);
         TKorvanIDSerializer::KorvanIDToBSON(TKorvanID::CreateFrom("00000000002B", "name"), "KID", aConv, doc);
         TKorvanIDSerializer::KorvanIDsToBSON({TKorvanID::CreateFromID("00000000002C")}, "IDs", aConv, doc);
         return doc;
       }},
      {"id_texts",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // Ids from the array under "a", texts under "IDs" and types under "Types" all come from
         // the same input; out starts as the wrapped array so all three land in one document.
         TKorvanIDDynArray ids = TKorvanIDSerializer::FromBson(ArrayOf(aDoc), aConv);
         TDoc out = Wrap(TKorvanIDSerializer::ToBson(ids, aConv));
         std::vector<std::string> texts;
         TKorvanIDSerializer::IDsFromBSON(texts, "IDs", aConv, aDoc);
         TKorvanIDSerializer::IDsToBSON(texts, "IDs", aConv, out);
         std::vector<std::string> types;
         TTypesBSONSerializer::FromBSON("Types", types, aDoc);
         TTypesBSONSerializer::ToBSON("Types", types, out);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = Wrap(TKorvanIDSerializer::ToBson({TKorvanID::CreateFrom("00000000002A", "name")}, aConv));
         TKorvanIDSerializer::IDsToBSON({"00000000002B"}, "IDs", aConv, doc);
         TTypesBSONSerializer::ToBSON("Types", {"point", "line"}, doc);
         return doc;
       }},
      Part<TShapeData>("shape"),
      PartList<TShapeDataList>("shape_list", true),
      {"contour",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The contour reads and writes with no convertor, into a fresh document.
         TRef<TContour> contour = MakeRef<TContour>();
         O::TContourFromBSON(*contour, aDoc);
         return O::TContourToBSON(*contour, NewDoc());
       },
       [](IKorvanIDConvertor*) { return O::TContourToBSON(*MakeRef<TContour>(), NewDoc()); }},
      Part<TMapObjectData>("map_object"),
      PartList<TMapObjectDataList>("map_object_list", true),
      Part<TSectorData>("sector"),
      Part<TSemDataTable>("sem_data_table"),
      PartList<TSemDataTableList>("sem_data_table_list", true),
      Part<TSemDataRecord>("sem_data_record"),
      PartList<TSemDataRecordList>("sem_data_record_list", true),
      {"field_value",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         TRef<TFieldValue> value = MakeRef<TFieldValue>();
         O::FromBSON(*value, aDoc, aConv);
         return O::ToBSON(*value, NewDoc(), aConv);
       },
       [](IKorvanIDConvertor* aConv) {
         // The seed value is built with a name, a caption, the string kind and a text value
         // instead of a default one.
         return O::ToBSON(*MakeRef<TFieldValue>("name", "caption", fvString, TVariant("text")), NewDoc(), aConv);
       }},
      PartList<TFieldValueList>("field_value_list"),
      {"field_id",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The field id is returned by value from the reader and then written into out.
         TFieldID id = O::FieldIDFromBSON(aDoc, aConv);
         TDoc out = NewDoc();
         O::ToBSON(id, out, aConv);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TDoc doc = NewDoc();
         TFieldID id;
         id.Assign("name", "caption");
         O::ToBSON(id, doc, aConv);
         return doc;
       }},
      {"topo_links",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The links are read with the convertor and written into a document made beforehand.
         TRef<TTopoLinksData> links = MakeRef<TTopoLinksData>();
         O::FromBSON(*links, aDoc, aConv);
         TDoc out = NewDoc();
         O::ToBSON(*links, out, aConv);
         return out;
       },
       [](IKorvanIDConvertor* aConv) {
         TRef<TTopoLinksData> links = MakeRef<TTopoLinksData>();
         links->Add(TKorvanID::CreateFromID("00000000002A"));
         TDoc doc = NewDoc();
         O::ToBSON(*links, doc, aConv);
         return doc;
       }},
      {"raster",
       [](const TDoc& aDoc, IKorvanIDConvertor* aConv) {
         // The raster writer takes only the data and the convertor and returns a new document.
         TRef<TRasterData> raster = MakeRef<TRasterData>();
         O::FromBSON(*raster, aDoc, aConv);
         return O::ToBSON(*raster, aConv);
       },
       [](IKorvanIDConvertor* aConv) { return O::ToBSON(*MakeRef<TRasterData>(), aConv); }},
      {"vect_image",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The image is a plain value; its seed holds a line figure and a text figure.
         TVectImageData image;
         V::FromBSON(image, aDoc);
         return V::ToBSON(image, NewDoc());
       },
       [](IKorvanIDConvertor*) {
         TVectImageData image;
         TRef<TFigureData> line = MakeRef<TLineFigureData>();
         TRef<TFigureData> text = MakeRef<TTextFigureData>();
         image.Add(line.Get());
         image.Add(text.Get());
         return V::ToBSON(image, NewDoc());
       }},
      Figure<TRectFigureData>("rect"),
      Figure<TEllipseFigureData>("ellipse"),
      Figure<TLineFigureData>("line"),
      Figure<TPolygonFigureData>("polygon"),
      Figure<TTextFigureData>("text"),
      Figure<TPictureFigureData>("picture"),
      Figure<TMapFigureData>("map"),
      Figure<TGridFigureData>("grid"),
      {"grid_cell",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The read starts from a cell built with 0, 0 and an empty text; the seed uses 1, 2 and
         // "cell".
         TGridCell cell(0, 0, "");
         V::FromBSON(cell, aDoc);
         return V::ToBSON(cell, NewDoc());
       },
       [](IKorvanIDConvertor*) { return V::ToBSON(TGridCell(1, 2, "cell"), NewDoc()); }},
      {"grid_contents",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         TGridContents contents;
         // Grid contents are read from the array under "a" and written back under it.
         V::FromBSON(contents, ArrayOf(aDoc));
         return Wrap(V::ToBSON(contents, NewArray()));
       },
       [](IKorvanIDConvertor*) { return Wrap(V::ToBSON(TGridContents(), NewArray())); }},
      {"format_list",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The format list is read from the whole document, not from an array.
         TFormatDataList list;
         V::TFormatDataListFromBSON(list, aDoc);
         return V::TFormatDataListToBSON(list, NewDoc());
       },
       [](IKorvanIDConvertor*) {
         TFormatDataList list;
         return V::TFormatDataListToBSON(list, NewDoc());
       }},
      {"grid_format",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The read starts from a format built with 0 and 0; the seed uses 1 and 2.
         TGridFormat format(0, 0);
         V::TGridFormatFromBSON(format, aDoc);
         return V::TGridFormatToBSON(format, NewDoc());
       },
       [](IKorvanIDConvertor*) {
         TGridFormat format(1, 2);
         return V::TGridFormatToBSON(format, NewDoc());
       }},
      {"grid_formats",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         TGridFormats formats;
         // Grid formats are read from the array under "a" and written back under it through Wrap.
         V::TGridFormatsFromBSON(formats, ArrayOf(aDoc));
         return Wrap(V::TGridFormatsToBSON(formats, NewArray()));
       },
       [](IKorvanIDConvertor*) {
         TGridFormats formats;
         return Wrap(V::TGridFormatsToBSON(formats, NewArray()));
       }},
      Pair<TIDPair>("id_pair"),
      Pair<TFieldIDPair>("field_id_pair"),
      Mapper<TFieldMapper>("field_mapper"),
      Mapper<TKorvanIDMapper>("id_mapper"),
      {"field_setter",
       [](const TDoc& aDoc, IKorvanIDConvertor*) {
         // The setter takes no convertor; its seed adds one string field named "name".
         TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
         setter->FromBson(aDoc);
         return setter->ToBson();
       },
       [](IKorvanIDConvertor*) {
         TRef<TFieldSetter> setter = MakeRef<TFieldSetter>();
         setter->Add("name", fvString, TVariant("text"));
         return setter->ToBson();
       }},
      Scheme<TKorvanObjectsScheme>("objects_scheme"),
  };
  // Every later call returns the same vector, built only once.
  return readers;
}

} // namespace

// With the 67 readers listed, byte b picks reader b % 67 and uses the convertor when b / 67 is
// even: byte 3 is raster_map with the convertor, byte 70 is raster_map without it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  const std::vector<TReader>& readers = Readers();
  const size_t count = readers.size();
  // The selector is checked to be at least one byte long before this line, so aData[0] is always
  // there.
  const TReader& reader = readers[aData[0] % count];
  // One convertor made at first use is shared by all runs; it keeps no state between calls.
  static const TRef<TPrefixConvertor> convertor = MakeRef<TPrefixConvertor>();
  IKorvanIDConvertor* conv = (aData[0] / count) % 2 == 0 ? static_cast<IKorvanIDConvertor*>(convertor.Get())
                                                         : nullptr;
  TDoc doc;
  try {
    // A byte sequence that is not a BSON document ends the run here, before any reader is chosen
    // to work on it.
    doc = TBSON::BSONObjectFromBytes(TBytes(aData + 1, aData + aSize));
  } catch (const Exception&) {
    return 0;
  }
  // A parse that gives no document without raising is also skipped.
  if (!doc) return 0;
  TDoc written;
  try {
    // The document written back is kept so it can be encoded and parsed again for the second read.
    written = reader.Read(doc, conv);
  } catch (const Exception&) {
    // The reader's own error: the expected outcome of a bad document.
    return 0;
  }
  // What a reader took, its writer writes in a form the reader takes back: an error here escapes.
  reader.Read(TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(written)), conv);
  // Reaching here means the written document was read back without an error.
  return 0;
}
