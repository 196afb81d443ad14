#pragma once
// Semantic values of all map objects of a layer changed in bulk: copied between two tables by a field
// mapping, or filled with fixed values. Tables are named to the host by their Name.

#include <functional>
#include <string>
#include <string_view>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"

class TFieldMapper;
class TFieldSetter;
class TStringList;

// Reports progress: a message and, here always 0 and 0, the current and the largest step.
using TProgressLog = std::function<void(const std::string& aMessage, int32_t aCurrent, int32_t aMax)>;

// Copies and fills semantic values of a layer's objects, committing every 32 objects.
class TSemDataHelper : public TObjectsHelper {
public:
  explicit TSemDataHelper(TKorvanDbHelper* aHelper) : TObjectsHelper(aHelper) {}

  // Copies by every pair of aScheme, whatever tables the pair names, from the source into the target
  // table; a pair into the host's own keys (ID, SIMID) raises the host's refusal.
  void CopySemTable(std::string_view aLayerID, std::string_view aSourceTableID, std::string_view aTargetTableID,
                    const TFieldMapper& aScheme, const TProgressLog& aLog);
  // Every object of the layer, or only the listed ones (nil: no list).
  void FillSemTable(std::string_view aLayerID, std::string_view aTableID, const TFieldSetter& aFieldSetter,
                    const TProgressLog& aLog);
  void FillSemTable(std::string_view aLayerID, std::string_view aTableID, const TFieldSetter& aFieldSetter,
                    const TStringList* anObjectIDs, const TProgressLog& aLog);
  // Only the layer's objects with a shape of the style, or only the listed ones of them.
  void FillSemTable(std::string_view aLayerID, std::string_view aStyleID, std::string_view aTableID,
                    const TFieldSetter& aFieldSetter, const TProgressLog& aLog);
  void FillSemTable(std::string_view aLayerID, std::string_view aStyleID, std::string_view aTableID,
                    const TFieldSetter& aFieldSetter, const TStringList* anObjectIDs, const TProgressLog& aLog);

private:
  void CheckLayer(const std::string& aLayerID);
  void Fill(const std::string& aLayerID, const std::string* aStyleID, const std::string& aTableID,
            const TFieldSetter& aFieldSetter, const TStringList* anObjectIDs, const TProgressLog& aLog);
};
