/*
 * Creates, updates and deletes host system objects (areas, maps, layers, styles, semantic tables,
 * reference books) from Base64-encoded BSON text. Each add asks the parent's collection for a new
 * object, writes the text through the object's system-object view, then saves. Each update by id
 * first checks the id and raises "Объект %s не найден" when it is unknown. Overloads that take ids
 * look up the parent or object and delegate to overloads that take the object itself. Deletes do
 * nothing for unknown ids, and those for semantic tables and reference books drop the database
 * table first when it exists.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"

#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// The text goes to the object through its system-object view.
template <class T> void WriteText(const TRef<T>& anObject, const std::string& aBase64BsonData) {
  // Every object kind goes through KorvanCast to IKorvanSysObjectInfo, so one SetData call serves
  // all of them.
  KorvanCast<IKorvanSysObjectInfo>(anObject)->SetData(aBase64BsonData, 1, 0);
}

[[noreturn]] void RaiseNotFound(const std::string& anID) {
  // Marked [[noreturn]], so the update methods need no return after the existence check.
  throw EKorvanException(Format("Объект %s не найден", {anID}));
}

} // namespace

// ---- adding

std::string TKorvanSysObjectsHelper::AddArea(const std::string& anID, const std::string& aBase64BsonData) {
  // Areas have no parent object here, so the area is added straight to the database's area
  // collection, written and saved.
  TRef<IKorvanArea> area = FDb->Areas()->Add(anID);
  WriteText(area, aBase64BsonData);
  area->Save();
  return area->Id();
}

namespace {

// A new map of the area: the map is saved, then the area. An add that fails after the object was made
// leaves it as the host keeps it (so do the other adds).
std::string AddMap(IKorvanArea& anArea, TRef<IKorvanMap> aMap, const std::string& aBase64BsonData) {
  WriteText(aMap, aBase64BsonData);
  aMap->Save();
  anArea.Save();
  return aMap->Id();
}

} // namespace

std::string TKorvanSysObjectsHelper::AddVectorMap(const std::string& anOwnerID, const std::string& anID,
                                                  const std::string& aBase64BsonData) {
  return AddVectorMap(*FDb->GetArea(anOwnerID), anID, aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddVectorMap(IKorvanArea& anArea, const std::string& anID,
                                                  const std::string& aBase64BsonData) {
  // AddVector and AddRaster differ only in the kind of map they make; writing and saving are
  // shared through AddMap.
  return AddMap(anArea, anArea.Maps()->AddVector(anID), aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddRasterMap(const std::string& anOwnerID, const std::string& anID,
                                                  const std::string& aBase64BsonData) {
  return AddRasterMap(*FDb->GetArea(anOwnerID), anID, aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddRasterMap(IKorvanArea& anArea, const std::string& anID,
                                                  const std::string& aBase64BsonData) {
  return AddMap(anArea, anArea.Maps()->AddRaster(anID), aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddLayer(const std::string& anOwnerID, const std::string& anID,
                                              const std::string& aBase64BsonData) {
  TRef<IKorvanMap> map = FDb->GetMap(anOwnerID);
  // Only vector maps take layers here; any other kind raises with the map's name before anything
  // is added.
  if (map->MapKind() != kmkVector)
    throw EKorvanException(Format(
        "Ошибка добавления слоя, в карту \"%s\". Данный тип карты не поддерживает указанную операцию", {map->Name()}));
  // The kind check above is what makes the cast to IKorvanVectorMap valid.
  return AddLayer(*KorvanCast<IKorvanVectorMap>(map), anID, aBase64BsonData);
}

namespace {

// Creates, writes and saves a layer, style or semantic table.
template <class T> std::string AddSaved(TRef<T> anObject, const std::string& aBase64BsonData) {
  WriteText(anObject, aBase64BsonData);
  // The text is written before Save, so the first save already carries it.
  anObject->Save();
  return anObject->Id();
}

} // namespace

std::string TKorvanSysObjectsHelper::AddLayer(IKorvanVectorMap& aMap, const std::string& anID,
                                              const std::string& aBase64BsonData) {
  return AddSaved(aMap.Layers()->AddWithId(anID), aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddStyle(const std::string& anOwnerID, const std::string& anID,
                                              const std::string& aBase64BsonData) {
  return AddStyle(*FDb->GetLayer(anOwnerID), anID, aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddStyle(IKorvanLayer& aLayer, const std::string& anID,
                                              const std::string& aBase64BsonData) {
  return AddSaved(aLayer.Styles()->AddWithId(anID), aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddStyle(IKorvanLayer& aLayer, TStyleData& aData,
                                              IKorvanIDConvertor* anIDConverter) {
  const std::string text =
      TKorvanMetaDataBSONSerializer::BSONToBase64(TKorvanMetaDataBSONSerializer::ToBSON(aData, anIDConverter));
  return AddStyle(aLayer, BinIdToStr(aData.ID()), text);
}

std::string TKorvanSysObjectsHelper::AddSemTable(const std::string& anOwnerID, const std::string& anID,
                                                 const std::string& aBase64BsonData) {
  return AddSemTable(*FDb->GetLayer(anOwnerID), anID, aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddSemTable(IKorvanLayer& aLayer, const std::string& anID,
                                                 const std::string& aBase64BsonData) {
  return AddSaved(aLayer.SemTables()->AddWithId(anID), aBase64BsonData);
}

std::string TKorvanSysObjectsHelper::AddRefBook(const std::string& anID, const std::string& aBase64BsonData) {
  TRef<IKorvanRefBooks> books = FDb->RefBooks();
  // An empty id lets the host choose one through Add; otherwise the given id is used.
  TRef<IKorvanRefBook> book = anID.empty() ? books->Add() : books->AddWithId(anID);
  WriteText(book, aBase64BsonData);
  // The content table's structure is applied after the text is written and before the book is
  // saved; UpdateRefBook follows the same order.
  book->Content()->ApplyStructure();
  book->Save();
  return book->Id();
}

// ---- updating

void TKorvanSysObjectsHelper::UpdateArea(const std::string& anID, const std::string& aBase64BsonData) {
  // Unknown ids raise before any write, as in each update by id below.
  if (!FDb->AreaExists(anID)) RaiseNotFound(anID);
  UpdateArea(*FDb->GetArea(anID), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateArea(IKorvanArea& anArea, const std::string& aBase64BsonData) {
  // The reference is wrapped in TRef so that WriteText can cast it to the system-object view.
  WriteText(TRef<IKorvanArea>(&anArea), aBase64BsonData);
  anArea.Save();
}

void TKorvanSysObjectsHelper::UpdateVectorMap(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->MapExists(anID)) RaiseNotFound(anID);
  UpdateVectorMap(*KorvanCast<IKorvanVectorMap>(FDb->GetMap(anID)), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateVectorMap(IKorvanVectorMap& aMap, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanVectorMap>(&aMap), aBase64BsonData);
  aMap.Save();
}

void TKorvanSysObjectsHelper::UpdateRasterMap(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->MapExists(anID)) RaiseNotFound(anID);
  UpdateRasterMap(*KorvanCast<IKorvanRasterMap>(FDb->GetMap(anID)), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateRasterMap(IKorvanRasterMap& aMap, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanRasterMap>(&aMap), aBase64BsonData);
  aMap.Save();
}

void TKorvanSysObjectsHelper::UpdateLayer(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->LayerExists(anID)) RaiseNotFound(anID);
  UpdateLayer(*FDb->GetLayer(anID), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateLayer(IKorvanLayer& aLayer, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanLayer>(&aLayer), aBase64BsonData);
  aLayer.Save();
}

void TKorvanSysObjectsHelper::UpdateStyle(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->StyleExists(anID)) RaiseNotFound(anID);
  UpdateStyle(*FDb->GetStyle(anID), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateStyle(IKorvanStyle& aStyle, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanStyle>(&aStyle), aBase64BsonData);
  aStyle.Save();
}

void TKorvanSysObjectsHelper::UpdateSemTable(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->SemTableExists(anID)) RaiseNotFound(anID);
  UpdateSemTable(*FDb->GetSemTable(anID), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateSemTable(IKorvanSemTable& aSemTable, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanSemTable>(&aSemTable), aBase64BsonData);
  aSemTable.Save();
}

void TKorvanSysObjectsHelper::UpdateRefBook(const std::string& anID, const std::string& aBase64BsonData) {
  if (!FDb->RefBookExists(anID)) RaiseNotFound(anID);
  UpdateRefBook(*FDb->GetRefBook(anID), aBase64BsonData);
}

void TKorvanSysObjectsHelper::UpdateRefBook(IKorvanRefBook& aRefBook, const std::string& aBase64BsonData) {
  WriteText(TRef<IKorvanRefBook>(&aRefBook), aBase64BsonData);
  aRefBook.Content()->ApplyStructure();
  aRefBook.Save();
}

// ---- deleting

void TKorvanSysObjectsHelper::DeleteArea(const std::string& anID) {
  // Unknown ids are ignored without error, as in every delete below.
  if (FDb->AreaExists(anID)) FDb->GetArea(anID)->Delete();
}

void TKorvanSysObjectsHelper::DeleteMap(const std::string& anID) {
  if (FDb->MapExists(anID)) FDb->GetMap(anID)->Delete();
}

void TKorvanSysObjectsHelper::DeleteLayer(const std::string& anID) {
  if (FDb->LayerExists(anID)) FDb->GetLayer(anID)->Delete();
}

void TKorvanSysObjectsHelper::DeleteStyle(const std::string& anID) {
  if (FDb->StyleExists(anID)) FDb->GetStyle(anID)->Delete();
}

void TKorvanSysObjectsHelper::DeleteProject(const std::string& anID) {
  if (FDb->ProjectExists(anID)) FDb->GetProject(anID)->Delete();
}

void TKorvanSysObjectsHelper::DeleteSemTable(const std::string& anID) {
  if (!FDb->SemTableExists(anID)) return;
  TRef<IKorvanSemTable> table = FDb->GetSemTable(anID);
  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  // A table without fields has no database table yet.
  if (FDb->DbTables()->TableExists(dbTable->Name())) dbTable->Drop();
  // The metadata is deleted only after the database table has been dropped.
  table->Delete();
}

void TKorvanSysObjectsHelper::DeleteRefBook(const std::string& anID) {
  if (!FDb->RefBookExists(anID)) return;
  TRef<IKorvanRefBook> book = FDb->GetRefBook(anID);
  TRef<IKorvanSemDbTable> content = book->Content();
  // Same order as for semantic tables: the content table is dropped if it exists, then the book is
  // deleted.
  if (FDb->DbTables()->TableExists(content->Name())) content->Drop();
  book->Delete();
}

// ---- painters and data objects

void TKorvanSysObjectsHelper::UpdatePainter(IKorvanPainter& aPainter, const TPainterData& aData) {
  TMemoryStream stream;
  // Painters are written as binary, not BSON: the record is saved to a memory stream and its bytes
  // are sent as Base64.
  TKorvanDataBinarySerializer().SaveToStream(stream, aData);
  TVariant unused;
  KorvanCast<IKorvanPainterBlob>(TRef<IKorvanPainter>(&aPainter))->SetData(BytesToBase64(stream.Bytes()), 0, unused);
}

void TKorvanSysObjectsHelper::UpdateSysObject(IKorvanSysObjectInfo& anObject, TObjectData& aData,
                                              IKorvanIDConvertor* anIDConverter) {
  auto* data = dynamic_cast<TMetaObjectData*>(&aData);
  // Only meta-object records can be written; any other record raises with its class name.
  if (!data) throw EKorvanException(Format("%s has no document of a system object", {RefClassName(&aData)}));
  // The record is written to BSON with the id converter and sent as Base64 text, in the same form
  // the adds use.
  anObject.SetData(
      TKorvanMetaDataBSONSerializer::BSONToBase64(TMetaObjectDataBSONWriter::DoVisit(*data, anIDConverter)), 1, 0);
}

TRef<TObjectData> TKorvanSysObjectsHelper::SysObjectToData(IKorvanSysObjectInfo& anObject,
                                                           IKorvanIDConvertor* anIDConverter) {
  // Reads the object back into a record through the same BSON serializer that UpdateSysObject
  // writes with.
  return TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(anObject, anIDConverter);
}
