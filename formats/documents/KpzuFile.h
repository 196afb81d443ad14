#pragma once
// The cadastral passport extract about a land plot: the plot, the description of the object, the
// electronic-document envelope and the older rights-register extract.

#include <string>

#include "formats/evbase/EVBaseFile.ReestrExtract.h"
#include "formats/elements/Parcel.h"
#include "formats/recognition/TalmirFile.h"

class TKpzuFile : public TTalmirFile {
public:
  // Exists from construction on; stays empty when the file has no "Parcel".
  TRef<TParcel> FParcel = MakeRef<TKpzuParcel06>();
  TRef<EVBaseFile::TObjectDesc> FObjectDesc = MakeRef<EVBaseFile::TObjectDesc>();
  TRef<EVBaseFile::TEDocument> FEDocument = MakeRef<EVBaseFile::TEDocument>();
  TRef<EVBaseFile::TReestrExtract> FReestrExtract = MakeRef<EVBaseFile::TReestrExtract>();

  TKpzuFile() = default;
  explicit TKpzuFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // The children of the document element "KPZU" by name; several of one name are read one after
  // another into the same object, other children are passed over.
  void LoadData() override;
};
