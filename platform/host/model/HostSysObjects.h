#pragma once
// The system-object view of the stand-in host's metadata: every area, reference book, map, layer,
// style and semantic table with its kind, owner, children, GUID and identity, read from the stored rows.

#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostSysHeader.h"

// The view of the object with that key; nil when no system object has it.
TRef<IKorvanSysObjectInfo> FindHostSysObject(TRef<THostDb> aDb, THostKey aKey);
// The top-level objects (kcmOwn) or every object (kcmDescend) of a kind.
TRef<IKorvanSysObjects> HostSystemObjects(TRef<THostDb> aDb, int32_t aKind, int32_t aMode);

// Gives a stored object of a system-object kind (TKorvanSysObjectKind) a new name and stores it as the
// object's own Save does (defined with the metadata objects, in HostMetadata.cpp).
void RenameHostSysObject(TRef<THostDb> aDb, int32_t aKind, THostKey aKey, const std::string& aName);
// Removes the data text, GUID and identity kept for the key.
void DropHostSysData(THostDb& aDb, THostKey aKey);
// Raises unless the owner a style's data text names (when it names one) is the style's owner: a style
// stays with the layer or map that holds it.
void CheckHostStyleOwner(THostDb& aDb, THostKey aStyle, THostKey anOwner, const THostSysHeader& aHeader);
// Raises EKorvanHostError unless aData holds only Base64 characters, padding, line breaks and blanks.
void CheckHostBase64Text(const std::string& aData, const char* aWhat);

// The system-object face of a metadata object of the store (area, reference book, map, layer, style,
// semantic table): its kind, its place in the owner tree once it is stored, and its data text, which is
// kept from the moment it is set, before the object's first save too, with the GUID and identity it
// names. The name it names becomes the object's name, stored by the object's Save.
class THostSysObjectFace : public virtual IKorvanSysObjectInfo {
public:
  // A new object (aSaved False) drops the text, GUID and identity an earlier object of the same id left
  // behind.
  THostSysObjectFace(TRef<THostDb> aDb, THostKey aKey, bool aSaved, int32_t aKind);

  // The object's own name setter (that of its interface).
  virtual void SetName(const std::string& aName) = 0;

  int32_t TypeCode() override { return FSysKind; }
  // These raise while the object is not stored.
  std::string OwnerId() override { return Stored()->OwnerId(); }
  TRef<IKorvanSysObjectInfo> Owner() override { return Stored()->Owner(); }
  TRef<IKorvanSysObjects> Children(int32_t aKind, int32_t aMode) override { return Stored()->Children(aKind, aMode); }
  std::string Guid() override { return Stored()->Guid(); }
  std::string Identity() override { return Stored()->Identity(); }
  std::string GetData(int32_t aFormat, int32_t aFlags) override;
  void SetData(const std::string& aData, int32_t aFormat, int32_t aFlags) override;

protected:
  // Called before a text is kept; raises to refuse it.
  virtual void CheckDataHeader(const THostSysHeader&) {}
  // Called after a text was set: the store's defaults for what the text leaves out.
  virtual void DataSet() {}

private:
  TRef<IKorvanSysObjectInfo> Stored();

  TRef<THostDb> FSysDb;
  THostKey FSysKey;
  int32_t FSysKind;
};
