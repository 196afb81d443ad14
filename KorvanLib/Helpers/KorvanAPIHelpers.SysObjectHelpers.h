#pragma once
// Creates, updates and deletes the host's metadata objects from the Base64 text of their documents,
// writes painter data, and turns a system object back into a data object of the model.

#include <string>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/RefObjects.h"

class IKorvanIDConvertor;
class TObjectData;
class TPainterData;
class TStyleData;

// Every add creates the object with the given id in its owner, writes the text, saves (maps: then the
// area; reference books: the content table's structure first) and returns the new id. An add that fails
// after the object was created removes it again (dropping a table it made). Updates by id raise
// "Объект %s не найден" for an id that no object of the kind has; deletions ignore such an id.
class TKorvanSysObjectsHelper : public TObject {
public:
  explicit TKorvanSysObjectsHelper(TRef<IKorvanDb> aDb) : FDb(std::move(aDb)) {}

  std::string AddArea(const std::string& anID, const std::string& aBase64BsonData);
  std::string AddVectorMap(const std::string& anOwnerID, const std::string& anID, const std::string& aBase64BsonData);
  static std::string AddVectorMap(IKorvanArea& anArea, const std::string& anID, const std::string& aBase64BsonData);
  std::string AddRasterMap(const std::string& anOwnerID, const std::string& anID, const std::string& aBase64BsonData);
  static std::string AddRasterMap(IKorvanArea& anArea, const std::string& anID, const std::string& aBase64BsonData);
  // By owner id the map must be a vector map: another kind raises naming the map, nothing is added.
  std::string AddLayer(const std::string& anOwnerID, const std::string& anID, const std::string& aBase64BsonData);
  static std::string AddLayer(IKorvanVectorMap& aMap, const std::string& anID, const std::string& aBase64BsonData);
  std::string AddStyle(const std::string& anOwnerID, const std::string& anID, const std::string& aBase64BsonData);
  static std::string AddStyle(IKorvanLayer& aLayer, const std::string& anID, const std::string& aBase64BsonData);
  // The style's document written with anIDConverter, under the style's id (a null id lets the host choose).
  static std::string AddStyle(IKorvanLayer& aLayer, TStyleData& aData, IKorvanIDConvertor* anIDConverter);
  std::string AddSemTable(const std::string& anOwnerID, const std::string& anID, const std::string& aBase64BsonData);
  static std::string AddSemTable(IKorvanLayer& aLayer, const std::string& anID, const std::string& aBase64BsonData);
  // An empty id lets the host choose one.
  std::string AddRefBook(const std::string& anID, const std::string& aBase64BsonData);

  void UpdateArea(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateArea(IKorvanArea& anArea, const std::string& aBase64BsonData);
  void UpdateVectorMap(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateVectorMap(IKorvanVectorMap& aMap, const std::string& aBase64BsonData);
  void UpdateRasterMap(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateRasterMap(IKorvanRasterMap& aMap, const std::string& aBase64BsonData);
  void UpdateLayer(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateLayer(IKorvanLayer& aLayer, const std::string& aBase64BsonData);
  void UpdateStyle(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateStyle(IKorvanStyle& aStyle, const std::string& aBase64BsonData);
  void UpdateSemTable(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateSemTable(IKorvanSemTable& aSemTable, const std::string& aBase64BsonData);
  void UpdateRefBook(const std::string& anID, const std::string& aBase64BsonData);
  static void UpdateRefBook(IKorvanRefBook& aRefBook, const std::string& aBase64BsonData);

  void DeleteArea(const std::string& anID);
  void DeleteMap(const std::string& anID);
  void DeleteLayer(const std::string& anID);
  void DeleteStyle(const std::string& anID);
  void DeleteProject(const std::string& anID);
  // The database table goes first, then the object.
  void DeleteSemTable(const std::string& anID);
  void DeleteRefBook(const std::string& anID);

  // The painter's binary form as Base64 text, written as the painter's data block.
  static void UpdatePainter(IKorvanPainter& aPainter, const TPainterData& aData);
  // The document of aData written to the object; nothing is saved.
  static void UpdateSysObject(IKorvanSysObjectInfo& anObject, TObjectData& aData, IKorvanIDConvertor* anIDConverter);
  // A new data object of the object's type read from its text; owned by the caller.
  static TRef<TObjectData> SysObjectToData(IKorvanSysObjectInfo& anObject, IKorvanIDConvertor* anIDConverter);

  const TRef<IKorvanDb>& Db() const { return FDb; }

private:
  TRef<IKorvanDb> FDb;
};
