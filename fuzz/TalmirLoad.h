#pragma once
// Recognition and loading of an agency file, shared by the stream and the file targets. The input is one
// selector byte, then the file. Recognition runs on a plain file object; the document class of the
// recognised kind then loads the file, or, when nothing was recognised, the (kind, version) row the
// selector picks (kinds that recognition never yields are reached so), after the look for the name of a
// kind not read.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KVOKSFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/PlanStream.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "formats/evbase/EVBaseFile.h"
#include "formats/recognition/TalmirFile.h"
#include "fuzz/FuzzSupport.h"

namespace fuzz {

struct TKindRow {
  TTalmirFileType Kind;
  const char* Version;
};

inline constexpr TKindRow kKindRows[] = {
    {tmftKpt, "10"},    {tmftKpt, "09"},      {tmftKpt, "08"},      {tmftKpt, "07"},    {tmftKpt, "06"},
    {tmftKpt, "05"},    {tmftKvzu, "07"},     {tmftKvzu, "06"},     {tmftKvzu, "05"},   {tmftKpzu, "06"},
    {tmftSchemaParcels, "01"}, {tmftEKpt, "01"}, {tmftEvonzu, "01"}, {tmftEvonz, "01"}, {tmftEvons, "01"},
    {tmftEvohzu, "01"}, {tmftEvohz, "01"},    {tmftEvohs, "01"},    {tmftKvoks, "03"},  {tmftLfr, "05"},
    {tmftLfr, "05.1"},  {tmftLfr, "05.2"},
};

inline TRef<TTalmirFile> NewDocument(TTalmirFileType aKind, const std::string& aFileName) {
  switch (aKind) {
  case tmftKpt: return MakeRef<TKptFile>(aFileName);
  case tmftKvzu: return MakeRef<TKvzuFile>(aFileName);
  case tmftKpzu: return MakeRef<TKpzuFile>(aFileName);
  case tmftSchemaParcels: return MakeRef<TSchemaParcelsFile>(aFileName);
  case tmftEKpt: return MakeRef<TEKptFile>(aFileName);
  case tmftEvonzu: return MakeRef<EVBaseFile::TExtractAboutPropertyLandFile>(aFileName);
  case tmftEvonz: return MakeRef<EVBaseFile::TExtractAboutPropertyBuildFile>(aFileName);
  case tmftEvons: return MakeRef<EVBaseFile::TExtractAboutPropertyConstructionFile>(aFileName);
  case tmftEvohzu: return MakeRef<EVBaseFile::TExtractBaseParamsLandFile>(aFileName);
  case tmftEvohz: return MakeRef<EVBaseFile::TExtractBaseParamsBuildFile>(aFileName);
  case tmftEvohs: return MakeRef<EVBaseFile::TExtractBaseParamsConstructionFile>(aFileName);
  case tmftKvoks: return MakeRef<KVOKSFile::TKVOKSFile>(aFileName);
  case tmftLfr: return MakeRef<TListForRatingFile>(aFileName);
  default: return TRef<TTalmirFile>();
  }
}

// aThroughFile: the bytes are written to a file and read by name; otherwise they are read from a stream.
inline void RecogniseAndLoad(const uint8_t* aData, size_t aSize, bool aThroughFile) {
  if (aSize < 1) return;
  const TKindRow& forced = kKindRows[aData[0] % std::size(kKindRows)];
  std::string_view bytes = Text(aData + 1, aSize - 1);
  std::string fileName = aThroughFile ? ScratchFile("input.xml", bytes) : std::string();
  TMemoryStream stream = StreamOf(aThroughFile ? std::string_view() : bytes);

  // One run per input, so that no input sees the namespace prefixes of the one before.
  TRef<TRunContext> run = MakeRef<TRunContext>();
  TRunContextScope scope(*run);
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(fileName);
  try {
    if (aThroughFile)
      probe->ScanFileInfo();
    else
      probe->ScanFileInfo(stream);
  } catch (const Exception&) {
  }

  const bool recognised = probe->FFileType != tmftNone && probe->FFileType != tmftUnknown;
  // A file of no kind is looked at for the name of a kind of the agency that is not read, and for an
  // encoding its declaration names that the reader does not support.
  if (aThroughFile && !recognised) {
    UnreadAgencyKindName(fileName);
    UnsupportedDeclaredEncoding(fileName);
  }
  TRef<TTalmirFile> document = NewDocument(recognised ? probe->FFileType : forced.Kind, fileName);
  if (!document) return;
  document->FFileType = recognised ? probe->FFileType : forced.Kind;
  document->FFileVersion = recognised ? probe->FFileVersion : forced.Version;
  try {
    if (aThroughFile)
      document->Scan();
    else
      document->Scan(stream);
  } catch (const Exception&) {
  }
  // A plan read by name is also read as the import reads it: block by block, its items in batches.
  if (aThroughFile && TPlanStream::CanRead(document->FFileType, document->FFileVersion)) {
    try {
      TPlanStream plan(fileName, document->FFileType, document->FFileVersion, true, true);
      for (int32_t b = 0; plan.Block(b); ++b) {
        while (plan.NextBatch(biParcels)) {
        }
        while (plan.NextBatch(biRealtyObjects)) {
        }
      }
    } catch (const Exception&) {
    }
  }
}

} // namespace fuzz
