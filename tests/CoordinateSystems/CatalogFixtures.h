#pragma once
// Shared pieces of the catalog and zoned-system tests: a scratch folder with list files, a logger that
// keeps its messages, a provider of plain local systems, and zoned defs over affine zones.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/KorvanCoordinateSystems.h"

// An empty scratch folder of this process.
inline std::string CatalogScratchFolder(const std::string& aName) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/" + std::to_string(::getpid()) + "-" + aName;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void WriteTextFile(const std::string& aFileName, const std::string& aText) {
  std::filesystem::create_directories(std::filesystem::path(aFileName).parent_path());
  std::ofstream(aFileName, std::ios::binary) << "\xEF\xBB\xBF" << aText;
}

// Keeps "level:message" of every write.
class TMemoryLog : public TLog {
public:
  std::vector<std::string> FMessages;

protected:
  void DoWrite(TLogMessageType aType, std::string_view aMessage) override {
    FMessages.push_back(std::to_string(aType) + ":" + std::string(aMessage));
  }
};

// Offers the format "LOCAL" and makes references of it; it makes no transformations (those come from
// the definitions), and can be told to fail its initialisation or the loading of its references.
class TLocalProvider : public TCoordinateSystemProvider {
public:
  explicit TLocalProvider(bool aFailInitialize = false, bool aFailReferences = false)
      : TCoordinateSystemProvider("Test.Local"), FFailInitialize(aFailInitialize), FFailReferences(aFailReferences) {}

  int FTransformationRequests = 0;

  void Initialize() override {
    if (FFailInitialize) throw ECoordinateSystemError("local library is broken");
  }
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) override {
    aFormats.Add(MakeRef<TCoordinateReferenceFormat>("LOCAL", "Local", "").Get());
  }
  void LoadCoordinateReferences(TCoordinateReferenceList& aReferences) override {
    if (FFailReferences) throw ECoordinateSystemError("local references are broken");
    TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("LOCAL", "predefined");
    def.FCaption = "Predefined local";
    aReferences.Add(MakeRef<TCoordinateReference>(def).Get());
  }
  void LoadCoordinateTransformations(TCoordinateTransformationList&) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aDef, TRef<TCoordinateReference>& aReference) override {
    aReference = MakeRef<TCoordinateReference>(aDef);
    return true;
  }
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef&, const TCoordinateReferenceDef&,
                                         TRef<TCoordinateTransformation>&) override {
    ++FTransformationRequests;
    return false;
  }
  std::string GetLastError() override { return "no local transformations"; }

private:
  bool FFailInitialize;
  bool FFailReferences;
};

inline TCoordinateReferenceDef LocalDef(const std::string& aCaption, const std::string& aParameters = "local") {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("LOCAL", aParameters);
  def.FCaption = aCaption;
  return def;
}

// The JSON form of one zone.
inline std::string ZoneJson(const std::string& aCaption, const std::string& aFormat, const std::string& aParameters,
                            const std::string& aBox) {
  std::string json = R"({"Caption":")" + aCaption + R"(","Format":")" + aFormat + R"(","Parameters":")" +
                     aParameters + "\"";
  if (!aBox.empty()) json += R"(,"BBox":")" + aBox + "\"";
  return json + "}";
}

inline TCoordinateReferenceDef ZonedDef(const std::string& aCaption, const std::vector<std::string>& aZones) {
  std::string parameters = R"({"Zones":[)";
  for (size_t i = 0; i < aZones.size(); ++i) parameters += (i ? "," : "") + aZones[i];
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("MSK", parameters + "]}");
  def.FCaption = aCaption;
  return def;
}

// Definitions by caption: "Zone 1" -> "Target" shifts X by 1000, "Zone 2" -> "Target" by 2000.
inline const char* kAffineZoneDefinitions =
    "\"Zone 1\",\"Target\",\"AffineTransform\",\"{\"\"DirectMatrix\"\":{\"\"A11\"\":1,\"\"A22\"\":1,\"\"DX\"\":1000}}\"\r\n"
    "\"Zone 2\",\"Target\",\"AffineTransform\",\"{\"\"DirectMatrix\"\":{\"\"A11\"\":1,\"\"A22\"\":1,\"\"DX\"\":2000}}\"\r\n";

// Two zones side by side: (0, 0)-(100, 100) and (100, 0)-(200, 100).
inline TCoordinateReferenceDef TwoAffineZones() {
  return ZonedDef("MSK-Test", {ZoneJson("Zone 1", "LOCAL", "zone1", "0 0 100 100"),
                               ZoneJson("Zone 2", "LOCAL", "zone2", "100 0 200 100")});
}

// A catalog of the local provider (and the built-in zoned one) whose definitions are the affine zones.
struct TAffineZoneCatalog {
  TRef<TLocalProvider> FLocal = MakeRef<TLocalProvider>();
  std::string FFolder;
  TCoordinateSystemCatalog FCatalog;

  explicit TAffineZoneCatalog(const std::string& aName)
      : FFolder(CatalogScratchFolder(aName)), FCatalog({FLocal.Get()}) {
    WriteTextFile(FFolder + "/CoordinateTransformations.korvancs", kAffineZoneDefinitions);
    FCatalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(FFolder).Get());
    FCatalog.Initialize();
  }
};
