#pragma once
// Agency files loaded from the test data and imported through the engine's kind routines into a fresh
// stand-in host, with readers of what arrived: objects per layer, the listing GDAL gives of a layer.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "ImportEngineFixture.h"
#include "formats/recognition/TalmirFile.h"
#include "platform/xml/XmlNodes.h"
#include "platform/xml/XmlSeqParser.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "import/IdManagers.h"
#include "import/ParvekTransformations.h"
#include "import/TParvekSettings.h"

inline const std::string kTestFormatsDir = std::string(QEL_TEST_DATA_DIR) + "/formats/";
inline const std::string kTestImportDir = std::string(QEL_TEST_DATA_DIR) + "/import/";

// The identity that requests the importer's stop at every vertex it transforms: a stop that arrives
// while an object's shapes are being written.
class TStoppingTransformation : public TAffineTransformation {
public:
  explicit TStoppingTransformation(TTalmirImporter& anImporter) : FImporter(anImporter) {}
  using TAffineTransformation::Transform;
  TDPoint Transform(const TDPoint& aPoint) override {
    FImporter.SetTerminated(true);
    return aPoint;
  }

private:
  TTalmirImporter& FImporter;
};

class KindImportFixture : public ImportEngineFixture {
protected:
  // The file recognised and loaded by the document class of its kind and version. A file no document
  // class takes raises the XML error its recognition met, or else ENotSupportedException.
  static TRef<TTalmirFile> LoadFile(const std::string& aFileName) {
    TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aFileName);
    probe->ScanFileInfo();
    TRef<TTalmirFile> file = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, aFileName);
    if (!file) {
      const TXMLParseError& error = probe->ParseError();
      if (error.Occurred) throw EXmlParseError(error.Message, error.Line, error.Column);
      throw ENotSupportedException("Файл не распознан: " + aFileName);
    }
    file->FInfoData = probe->FInfoData;
    file->FFileType = probe->FFileType;
    file->FFileVersion = probe->FFileVersion;
    file->Scan();
    return file;
  }

  // Every object kind switched on, captions off, not ignoring objects without geometry.
  void AllKinds(bool anUpdate = false) {
    TImportSettings& s = Importer->ImportSettings();
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds = true;
    s.FImportZones = true;
    SetParcelSwitches(true, true);
    s.FUpdateExistsObjects = anUpdate;
  }
  void SetParcelSwitches(bool aParcels, bool aParts);

  std::string MapGuid() { return IDManager().ToGlobalId(Host.MapId); }

  // Clears the importer and imports the file into the test's map.
  void Import(TTalmirFile& aFile) {
    Importer->Clear();
    Importer->ImportFile(aFile, MapGuid());
  }

  // How ImportFresh imports: ignoring objects without geometry or not, with the schema's fields made plain
  // texts (PlainTextSchema) or as they are.
  struct TFreshImport {
    bool Ignore = false;
    bool PlainText = false;
  };
  // The file imported with every kind switched on into a fresh host, for the cases of a table.
  void ImportFresh(TTalmirFile& aFile, TFreshImport anOptions) {
    TearDown();
    SetUp();
    if (anOptions.PlainText) PlainTextSchema();
    AllKinds();
    Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = anOptions.Ignore;
    Import(aFile);
  }
  void ImportFresh(TTalmirFile& aFile) { ImportFresh(aFile, TFreshImport{}); }

  // Stored objects of each layer of the database, by layer name (names hold no quote).
  std::map<std::string, int> LayerCounts() {
    std::map<std::string, int> counts;
    TRef<IKorvanLayers> layers = Map()->Layers();
    for (int32_t i = 0; i < layers->Count(); ++i) {
      const std::string name = layers->Item(i)->Name();
      counts[name] =
          std::stoi(Query("SELECT COUNT(*) FROM korvan_objects o JOIN korvan_layers l ON o.layer_id = l.id "
                          "WHERE l.name = '" +
                          name + "'"));
    }
    return counts;
  }

  // The committed objects of a layer whose key field holds aKey.
  std::vector<TRef<IKorvanMapObject>> ObjectsOf(const std::string& aLayer, const std::string& aTable,
                                                const std::string& aKeyField, const std::string& aKey) {
    std::vector<TRef<IKorvanMapObject>> result;
    TRef<IKorvanLayer> layer = Layer(aLayer);
    if (!layer) return result;
    TRef<IKorvanSemTable> table = Table(*layer, aTable);
    if (!table) return result;
    TRef<IKorvanSemDbDataSet> rows =
        table->DbTable()->Select("[ID]", "[" + aKeyField + "]=?", TVariant(aKey));
    for (; !rows->Eof(); rows->Next())
      result.push_back(Stored(rows->Fields("ID").AsString()));
    return result;
  }
  TRef<IKorvanMapObject> ObjectOf(const std::string& aLayer, const std::string& aTable,
                                  const std::string& aKeyField, const std::string& aKey) {
    std::vector<TRef<IKorvanMapObject>> objects = ObjectsOf(aLayer, aTable, aKeyField, aKey);
    return objects.size() == 1 ? objects.front() : nullptr;
  }

  // Style names of an object's shapes in order.
  std::vector<std::string> ShapeStyles(IKorvanMapObject& anObject) {
    std::vector<std::string> names;
    TRef<IKorvanShapes> shapes = anObject.Shapes();
    for (int32_t i = 0; i < shapes->Count(); ++i)
      names.push_back(Db->GetStyle(shapes->Item(i)->StyleId())->Name());
    return names;
  }

  // "X Y" of the first vertex of each part of a shape's contour, separated by "; ".
  static std::string FirstVertices(IKorvanMapObject& anObject, int32_t aShape) {
    TRef<IKorvanContour> contour = anObject.Shapes()->Item(aShape)->Contour();
    std::string text;
    for (int32_t p = 0; p < contour->PartCount(); ++p) {
      double x, y, c;
      contour->Part(p)->Vertex(0, x, y, c);
      if (!text.empty()) text += "; ";
      text += FloatToStrGeneral(x) + " " + FloatToStrGeneral(y);
    }
    return text;
  }

  static bool HaveOgrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }
  // What GDAL reads of a layer's features.
  std::string OgrFeatures(const std::string& aLayer) {
    return RunCommand("ogrinfo -ro -al '" + FileName() + "' '" + ViewName(aLayer) + "'");
  }
};

inline void KindImportFixture::SetParcelSwitches(bool aParcels, bool aParts) {
  Importer->ImportSettings().FImportParсels = aParcels;
  Importer->ImportSettings().FImportParсelsParts = aParts;
}
