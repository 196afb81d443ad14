#pragma once
// Cadastral blocks of a plan of a territory, read section by section from the sequential parser: only
// one item (parcel, realty object, point, bound, zone) at a time is built as a node tree.

#include <functional>
#include <string>
#include <string_view>

#include "formats/elements/Area.h"
#include "formats/elements/Bound.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/OMSPoint.h"
#include "formats/elements/Parcel.h"
#include "formats/elements/RealtyObject.h"
#include "formats/core/TalmirElements.h"
#include "formats/elements/Zone.h"

class TXMLSeqParser;
class TCadastralBlock;

// The sections of a block whose items are many: its parcels and its realty objects.
enum TBlockItems : uint8_t { biParcels, biRealtyObjects };

// What a block's reading does with its parts. The default reads everything into the block. A plan read
// while it is imported reads each block twice: once for its own parts (number, area, contour, bounds,
// zones, points) passing over its item sections, once for the items alone.
class TBlockReading {
public:
  virtual ~TBlockReading() = default;
  // Whether the block's own parts are read; the other parts are passed over.
  virtual bool ReadsOwnParts() const { return true; }
  // The parser stands inside an item section of aBlock (its start tag read); reads the section and
  // leaves it. The default appends the items to the block's lists. aFileType and aVersion make the
  // parcels.
  virtual void ReadItems(TXMLSeqParser& aXmlSeqParser, TCadastralBlock& aBlock, TBlockItems aKind,
                         TTalmirFileType aFileType, std::string_view aVersion);

  // The reading of whole blocks.
  static TBlockReading& Whole();
};

class TCadastralBlock : public TRefObject {
public:
  std::string FCadastralNumber;
  TRef<TAreaCadastralBlock> FAreaCadastralBlock; // created by the versioned class
  TParcelList FParcels;
  TRealtyObjectList FRealtyObjects;
  TOMSPointList FOMSPoints;
  TBoundList FBounds;
  TZoneList FZones;
  TRef<TEntitySpatial> FSpatialData; // the block's own contour; created by the versioned class

  // Reads the block whose header aNode the parser has just read, as aReading says; with anIsOpen the
  // parser stands inside the block and is left after its end tag.
  virtual void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen,
                           TBlockReading& aReading) = 0;
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) {
    LoadFromXml(aXmlSeqParser, aNode, anIsOpen, TBlockReading::Whole());
  }
};

// The sections of the cadastral schemas; version V decides the parcel, bound and zone classes.
class TKptCadastralBlock : public TCadastralBlock {
public:
  using TCadastralBlock::LoadFromXml;
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen,
                   TBlockReading& aReading) override;

protected:
  TKptCadastralBlock(const char* aVersion, const char* aSpatialName) : FVersion(aVersion), FSpatialName(aSpatialName) {}

private:
  const char* FVersion;
  const char* FSpatialName;
};

class TCadastralBlock10 : public TKptCadastralBlock {
public:
  TCadastralBlock10();
};
class TCadastralBlock09 : public TKptCadastralBlock {
public:
  TCadastralBlock09();
};
class TCadastralBlock08 : public TKptCadastralBlock {
public:
  TCadastralBlock08();
};

// The unified-register block.
class TCadastralBlock01 : public TCadastralBlock {
public:
  TCadastralBlock01();
  using TCadastralBlock::LoadFromXml;
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen,
                   TBlockReading& aReading) override;

private:
  void ReadRecordData(TXMLSeqParser& aXmlSeqParser, TBlockReading& aReading);
};

// Where the blocks of one plan version lie and the class that reads each; the kinds table names one per
// (kind, version) pair that has blocks.
struct TCadastralBlockClass {
  const char* FContainerPath;
  const char* FBlockName;
  TRef<TCadastralBlock> (*FCreate)();
};

extern const TCadastralBlockClass kCadastralBlocks10;
extern const TCadastralBlockClass kCadastralBlocks09;
extern const TCadastralBlockClass kCadastralBlocks08;
extern const TCadastralBlockClass kCadastralBlocks01;

// Raises ENotSupportedException "Загрузка файла <caption> версии <version> не поддерживается" for a plan
// whose version has no block class; raised before anything is read, so no partial plan is seen.
[[noreturn]] void RaiseUnsupportedPlanVersion(std::string_view aCaption, std::string_view aVersion);

class TCadastralBlockList : public TRefObjectList {
public:
  TCadastralBlockList() : TRefObjectList(true) {}
  TCadastralBlock* Items(int32_t anIndex) const { return static_cast<TCadastralBlock*>(TRefObjectList::Items(anIndex)); }
  TCadastralBlock* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TCadastralBlock* anItem) { TRefObjectList::SetItems(anIndex, anItem); }
  int32_t Add(TCadastralBlock* anItem) { return TRefObjectList::Add(anItem); }

  // The block class of a plan version: the plan kinds' row of that version that has blocks; nil when
  // none has.
  static const TCadastralBlockClass* BlockClass(std::string_view aVersion);
  // Whether aVersion has a block class.
  static bool HasBlockClass(std::string_view aVersion) { return BlockClass(aVersion) != nullptr; }
  // The blocks of the plan from the start of the document; a version without a block class reads
  // nothing.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion);
  // The same walk with aReading, handing each block to aBlockRead once read (a block whose reading
  // raises is not handed on).
  static void ReadBlocks(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion, TBlockReading& aReading,
                         const std::function<void(TRef<TCadastralBlock>)>& aBlockRead);
};
