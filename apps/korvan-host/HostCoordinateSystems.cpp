#include "apps/korvan-host/HostCoordinateSystems.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.Configurators.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "apps/korvan-host/HostDatabase.h"
#include "platform/host/gpkg/GpkgSpatialRefSys.h"
#include "platform/host/model/HostDb.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

const char* const DatabaseConfigurationKey = "Korvan.Database\\Configuration";
const char* const LocalCoordinateSystemName = "<Локальная система координат>";

namespace {

// The catalog's messages for a row it cannot read; a row of the wrong form is told the form expected.
const char* const RowFormatError =
    "Ошибка при получении данных о системе координат: Неверный формат описания системы координат: ожидается "
    "строка \"НАЗВАНИЕ\",\"ФОРМАТ\",\"ПАРАМЕТРЫ\",0 или 1 с форматом EPSG, PROJ4 или WKT, например "
    "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",0 (другие примеры: --help)";
const char* const RowEmptyError = "Ошибка при получении данных о системе координат: Данные пустые";

// A field that opens with a quote and never closes it: the catalog's reader takes the rest of the row.
bool HasUnclosedQuote(std::string_view aRow) {
  size_t pos = 0;
  while (pos < aRow.size()) {
    if (aRow[pos] == '"') {
      ++pos;
      for (;; ++pos) {
        if (pos >= aRow.size()) return true;
        if (aRow[pos] != '"') continue;
        if (pos + 1 < aRow.size() && aRow[pos + 1] == '"') ++pos;
        else break;
      }
    }
    pos = aRow.find(',', pos);
    if (pos == std::string_view::npos) break;
    ++pos;
  }
  return false;
}

// A definition given in place of a row, as a whole: a PROJ string, a WKT text or "EPSG:N". The catalog's
// reader would split it at its commas and judge the pieces (a PROJ string's "+towgs84=" numbers, say, as
// the format). A row opens with its caption, in quotes as the dialog copies it or bare, which no
// definition's opening can be taken for.
bool IsDefinitionWithoutRow(std::string_view aValue) {
  const std::string_view text = TrimText(aValue);
  if (text.empty() || text.front() == '"') return false;
  if (text.front() == '+') return true;
  if (text.size() > 5 && SameTextAscii(text.substr(0, 5), "EPSG:"))
    return TrimText(text.substr(5)).find_first_not_of("0123456789") == std::string_view::npos;
  // A WKT text opens with the keyword of its system and a bracket.
  const auto inKeyword = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  size_t end = 0;
  while (end < text.size() && inKeyword(text[end]))
    ++end;
  const std::string_view bracket = TrimText(text.substr(end));
  if (bracket.empty() || (bracket.front() != '[' && bracket.front() != '(')) return false;
  static const char* const WktKeywords[] = {
      "GEOGCS",        "PROJCS",       "GEOCCS",      "VERT_CS",     "VERTCS",        "COMPD_CS",
      "LOCAL_CS",      "FITTED_CS",    "GEODCRS",     "GEODETICCRS", "GEOGCRS",       "GEOGRAPHICCRS",
      "PROJCRS",       "PROJECTEDCRS", "VERTCRS",     "VERTICALCRS", "ENGCRS",        "ENGINEERINGCRS",
      "PARAMETRICCRS", "TIMECRS",      "COMPOUNDCRS", "BOUNDCRS",    "DERIVEDPROJCRS"};
  for (const char* keyword : WktKeywords)
    if (SameTextAscii(text.substr(0, end), keyword)) return true;
  return false;
}

// The first character of aText that XML, and so the database's configuration, cannot hold, as "U+XXXX";
// empty when there is none.
std::string CharacterNotKept(std::string_view aText) {
  for (size_t i = 0; i < aText.size(); ++i) {
    const auto byte = [&](size_t anAt) { return static_cast<unsigned char>(aText[anAt]); };
    unsigned code = 0;
    if (byte(i) < 0x20 && byte(i) != '\t' && byte(i) != '\n' && byte(i) != '\r')
      code = byte(i);
    else if (byte(i) == 0xEF && i + 2 < aText.size() && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE)
      code = 0xFFFE + (byte(i + 2) - 0xBE);
    if (code == 0) continue;
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
  }
  return {};
}

} // namespace

TFunctionResult ReadDatabaseCoordinateReference(THostDb& aDb, TCoordinateReferenceDef& aDef) {
  aDef = CoordinateReferenceDefFromCaption(LocalCoordinateSystemName);
  std::vector<uint8_t> data;
  if (!aDb.ReadAddonData(DatabaseConfigurationKey, data)) return TFunctionResult::OkResult();
  TGisDatabaseConfiguration configuration;
  TFunctionResult result = configuration.TryLoad(data, true);
  if (result.Success()) aDef = configuration.CoordinateReferenceDef();
  return result;
}

void WriteDatabaseCoordinateReference(THostDb& aDb, const TCoordinateReferenceDef& aDef) {
  TGisDatabaseConfiguration configuration;
  std::vector<uint8_t> data;
  if (aDb.ReadAddonData(DatabaseConfigurationKey, data)) {
    const TFunctionResult read = configuration.TryLoad(data, true);
    if (read.Fail())
      throw EKorvanHostError(Format("Конфигурация базы данных не читается и оставлена как есть: %s", {read.FMessage}));
  }
  configuration.UpdateCoordinateReference(aDef);
  // The block and what other programs read of it change together or not at all.
  TSqliteTransaction transaction(aDb.Sql());
  aDb.WriteAddonData(DatabaseConfigurationKey, configuration.ToBytes());
  DeclareGpkgCoordinateSystem(
      aDb, {aDef.FCaption, aDef.IsNull() ? std::string() : aDef.FFormat, aDef.FParameters, aDef.FSwitchXY});
  transaction.Commit();
}

void WriteDatabaseCoordinateReference(THostDatabase& aDatabase, const TCoordinateReferenceDef& aDef) {
  if (!aDatabase.ViewOnlyReason.empty()) throw EKorvanHostError(ViewOnlyRefusal(aDatabase.ViewOnlyReason));
  WriteDatabaseCoordinateReference(*aDatabase.Db, aDef);
}

std::string CoordinateSystemName(const TCoordinateReferenceDef& aDef) {
  // A null system is the local one, whatever caption it carries.
  if (aDef.IsNull()) return LocalCoordinateSystemName;
  return aDef.FCaption.empty() ? aDef.ToString() : aDef.FCaption;
}

THostCoordinateSystems::THostCoordinateSystems(const std::string& aHostFolder)
    : FProvider(TGDALCoordinateSystemProvider::TryCreate(JoinPath({aHostFolder, "GDAL"}))),
      FCatalog(std::make_unique<TCoordinateSystemCatalog>(std::initializer_list<TCoordinateSystemProvider*>{FProvider.Get()})) {
  FCatalog->SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(JoinPath({aHostFolder, "GDAL"})).Get());
  FCatalog->Initialize();
}

THostCoordinateSystems::~THostCoordinateSystems() = default;

TCoordinateReferenceDef THostCoordinateSystems::ReadRow(std::string_view aRow, TRowUse aUse) {
  // The catalog's reader takes what it can of any row; the host takes the dialog's rows only, so that a
  // slip in a script is not stored as some other system (or as the local one), nor a caption in another
  // encoding stored as replacement characters.
  if (!IsValidUtf8(aRow) || HasUnclosedQuote(aRow) || IsDefinitionWithoutRow(aRow)) throw Exception(RowFormatError);
  const std::vector<std::string> fields = SplitCSVRow(aRow);
  if (fields.size() < 3 && !TrimText(aRow).empty()) throw Exception(RowFormatError);
  if (fields.size() >= 3 && TrimText(fields[0]).empty() && TrimText(fields[1]).empty() && TrimText(fields[2]).empty())
    throw Exception(RowEmptyError);
  if (fields.size() > 3) {
    const std::string_view swap = TrimText(fields[3]);
    if (swap != "0" && swap != "1" && swap != "-1") throw Exception(RowFormatError);
  }
  TCoordinateReferenceDef def;
  def.FromCSV(aRow);
  if (aUse == rrSource && def.IsNull())
    throw Exception(
        "Строка системы координат файлов описывает локальную систему: из неё координаты не пересчитываются");
  // The files' system is never stored, only printed (escaped): the catalog alone judges it.
  if (aUse == rrSource) FCatalog->TestCoordinateSystem(def);
  else Test(def);
  return def;
}

void THostCoordinateSystems::Test(const TCoordinateReferenceDef& aDef) {
  for (const auto& [text, field] :
       {std::pair{&aDef.FCaption, "названии"}, {&aDef.FFormat, "формате"}, {&aDef.FParameters, "параметрах"}})
    if (const std::string character = CharacterNotKept(*text); !character.empty())
      throw Exception(
          Format("Система координат не сохраняется в базе данных: в её %s есть символ %s, которого "
                 "конфигурация базы данных не допускает",
                 {field, character}));
  if (!aDef.IsNull()) FCatalog->TestCoordinateSystem(aDef);
}
