#include "formats/elements/CadastralBlock.h"

#include "platform/xml/XmlSeqParser.h"

using namespace TalmirVersions;

namespace {

template <class T> TRef<TCadastralBlock> NewCadastralBlock() {
  return MakeRef<T>();
}

// The next element at the current level as a tree, passing over comments and text; False when the
// element the parser stands in ends first (it is then left).
bool ReadNextChildElement(TXMLSeqParser& aParser, TXMLNodeRef& aNode) {
  while (aParser.ReadNextChildNode(aNode))
    if (aNode->NodeType() == ntElement) return true;
  return false;
}

// Reads the first element of the open section the parser stands in, hands it to aRead and leaves the
// section. ".." is taken only while the parser is still inside: a read that met the section's end tag
// has left it already, and another ".." would leave the block.
template <class TRead> void ReadFirstChildAndLeave(TXMLSeqParser& aParser, TRead aRead) {
  TXMLNodeRef child;
  if (!ReadNextChildElement(aParser, child)) return;
  aRead(child.Get());
  aParser.GoToPath("..");
}

// The text content of the open element the parser stands in, up to its end tag.
std::string ReadContentText(TXMLSeqParser& aParser) {
  std::string text;
  TXMLNodeRef node;
  while (aParser.ReadNextChildNode(node))
    if (node->NodeType() == ntText || node->NodeType() == ntCData) text += node->Text();
  return text;
}

} // namespace

TCadastralBlock10::TCadastralBlock10() : TKptCadastralBlock(k10, "EntitySpatial") {
  FAreaCadastralBlock = MakeRef<TAreaCadastralBlock10>();
  FSpatialData = MakeRef<TKptEntitySpatial10>();
}

TCadastralBlock09::TCadastralBlock09() : TKptCadastralBlock(k09, "EntitySpatial") {
  FAreaCadastralBlock = MakeRef<TAreaCadastralBlock09>();
  FSpatialData = MakeRef<TKptEntitySpatial09>();
}

TCadastralBlock08::TCadastralBlock08() : TKptCadastralBlock(k08, "Entity_Spatial") {
  FAreaCadastralBlock = MakeRef<TAreaCadastralBlock08>();
  FSpatialData = MakeRef<TKptEntitySpatial08>();
}

TCadastralBlock01::TCadastralBlock01() {
  FAreaCadastralBlock = MakeRef<TAreaCadastralBlock01>();
  FSpatialData = MakeRef<TEKptEntitySpatial01>();
}

void TBlockReading::ReadItems(TXMLSeqParser& aXmlSeqParser, TCadastralBlock& aBlock, TBlockItems aKind,
                              TTalmirFileType aFileType, std::string_view aVersion) {
  if (aKind == biParcels)
    aBlock.FParcels.LoadFromXml(aXmlSeqParser, aFileType, aVersion);
  else
    aBlock.FRealtyObjects.LoadFromXml(aXmlSeqParser);
}

TBlockReading& TBlockReading::Whole() {
  static TBlockReading whole;
  return whole;
}

// Sections are entered only when their header is open: an empty section ("<Parcels/>") has no end tag
// of its own, and reading on as if it had would take the block's following sections, or the next
// block, for its content.
void TKptCadastralBlock::LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen,
                                     TBlockReading& aReading) {
  FCadastralNumber = aNode->GetAttribute("CadastralNumber");
  if (!anIsOpen) return;
  const bool ownParts = aReading.ReadsOwnParts();
  TXMLNodeRef header;
  bool open = false;
  while (aXmlSeqParser.ReadNextChildElementHeader(header, open)) {
    const std::string_view name = header->NodeName();
    if (name == "Area" && ownParts) {
      FAreaCadastralBlock->LoadFromXml(aXmlSeqParser, header.Get(), open);
    } else if (!open) {
      continue;
    } else if (name == "Parcels") {
      aReading.ReadItems(aXmlSeqParser, *this, biParcels, tmftKpt, FVersion);
    } else if (name == "ObjectsRealty") {
      aReading.ReadItems(aXmlSeqParser, *this, biRealtyObjects, tmftKpt, FVersion);
    } else if (!ownParts) {
      aXmlSeqParser.GoToPath("..");
    } else if (name == "OMSPoints") {
      FOMSPoints.LoadFromXml(aXmlSeqParser, FVersion);
    } else if (name == "Bounds") {
      FBounds.LoadFromXml(aXmlSeqParser, FVersion);
    } else if (name == "Zones") {
      FZones.LoadFromXml(aXmlSeqParser, FVersion);
    } else if (name == "SpatialData") {
      ReadFirstChildAndLeave(aXmlSeqParser, [&](const TXMLNode* aChild) {
        if (aChild->NodeName() == FSpatialName) FSpatialData->LoadFromXml(aChild);
      });
    } else {
      aXmlSeqParser.GoToPath("..");
    }
  }
}

void TCadastralBlock01::LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode*, bool anIsOpen,
                                    TBlockReading& aReading) {
  if (!anIsOpen) return;
  const bool ownParts = aReading.ReadsOwnParts();
  TXMLNodeRef header;
  bool open = false;
  while (aXmlSeqParser.ReadNextChildElementHeader(header, open)) {
    const std::string_view name = header->NodeName();
    if (name == "area_quarter" && ownParts) {
      FAreaCadastralBlock->LoadFromXml(aXmlSeqParser, header.Get(), open);
    } else if (!open) {
      continue;
    } else if (name == "record_data") {
      ReadRecordData(aXmlSeqParser, aReading);
    } else if (!ownParts) {
      aXmlSeqParser.GoToPath("..");
    } else if (name == "cadastral_number") {
      FCadastralNumber = ReadContentText(aXmlSeqParser);
    } else if (name == "spatial_data") {
      ReadFirstChildAndLeave(aXmlSeqParser, [&](const TXMLNode* aChild) {
        if (const TXMLNode* elements = aChild->SelectNode("spatials_elements")) FSpatialData->LoadFromXml(elements);
      });
    } else if (name == "subject_boundaries" || name == "municipal_boundaries" ||
               name == "inhabited_locality_boundaries" || name == "coastline_boundaries") {
      FBounds.LoadFromXml(aXmlSeqParser, k01);
    } else if (name == "zones_and_territories_boundaries") {
      FZones.LoadFromXml(aXmlSeqParser, k01);
    } else {
      aXmlSeqParser.GoToPath("..");
    }
  }
}

// The parser stands inside "record_data"; leaves it.
void TCadastralBlock01::ReadRecordData(TXMLSeqParser& aXmlSeqParser, TBlockReading& aReading) {
  TXMLNodeRef header;
  bool open = false;
  if (!aXmlSeqParser.ReadNextChildElementHeader(header, open)) return; // record_data ended
  if (header->NodeName() != "base_data") {
    aXmlSeqParser.GoToPath(open ? "../.." : "..");
    return;
  }
  if (open) {
    while (aXmlSeqParser.ReadNextChildElementHeader(header, open)) {
      if (!open) continue;
      const std::string_view name = header->NodeName();
      if (name == "land_records")
        aReading.ReadItems(aXmlSeqParser, *this, biParcels, tmftEKpt, k01);
      else if (name == "build_records" || name == "construction_records" || name == "object_under_construction_records")
        aReading.ReadItems(aXmlSeqParser, *this, biRealtyObjects, tmftEKpt, k01);
      else
        aXmlSeqParser.GoToPath("..");
    }
  }
  aXmlSeqParser.GoToPath("..");
}

void RaiseUnsupportedPlanVersion(std::string_view aCaption, std::string_view aVersion) {
  throw ENotSupportedException(Format("Загрузка файла %s версии %s не поддерживается", {aCaption, aVersion}));
}

const TCadastralBlockClass kCadastralBlocks10 = {"/KPT/CadastralBlocks", "CadastralBlock",
                                                 &NewCadastralBlock<TCadastralBlock10>};
const TCadastralBlockClass kCadastralBlocks09 = {"/KPT/CadastralBlocks", "CadastralBlock",
                                                 &NewCadastralBlock<TCadastralBlock09>};
const TCadastralBlockClass kCadastralBlocks08 = {"/Region_Cadastr/Package/Cadastral_Blocks", "Cadastral_Block",
                                                 &NewCadastralBlock<TCadastralBlock08>};
const TCadastralBlockClass kCadastralBlocks01 = {"/extract_cadastral_plan_territory/cadastral_blocks",
                                                 "cadastral_block", &NewCadastralBlock<TCadastralBlock01>};

// The versions of the plan kinds do not overlap, so the version alone names the row.
const TCadastralBlockClass* TCadastralBlockList::BlockClass(std::string_view aVersion) {
  for (const TTalmirFileKind& kind : TalmirFileKinds())
    if (kind.FCadastralBlocks && kind.FVersion && kind.FVersion == aVersion) return kind.FCadastralBlocks;
  return nullptr;
}

void TCadastralBlockList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion) {
  // Appended once read: a block whose reading raises is not in the list, the blocks before it are.
  ReadBlocks(aXmlSeqParser, aVersion, TBlockReading::Whole(), [this](TRef<TCadastralBlock> aBlock) { Add(aBlock.Get()); });
}

void TCadastralBlockList::ReadBlocks(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion,
                                     TBlockReading& aReading,
                                     const std::function<void(TRef<TCadastralBlock>)>& aBlockRead) {
  const TCadastralBlockClass* blockClass = BlockClass(aVersion);
  if (!blockClass || !aXmlSeqParser.GoToPath(blockClass->FContainerPath)) return;
  TXMLNodeRef header;
  bool open = false;
  if (!aXmlSeqParser.ReadNextChildElementHeader(header, open) || !open) return;
  // A self-closed block has no content, but the blocks after it are still read.
  while (aXmlSeqParser.ReadNextChildElementHeader(header, open)) {
    if (header->NodeName() != blockClass->FBlockName) {
      if (open) aXmlSeqParser.GoToPath("..");
      continue;
    }
    TRef<TCadastralBlock> block = blockClass->FCreate();
    LoadNamingObject(block->FCadastralNumber,
                     [&] { block->LoadFromXml(aXmlSeqParser, header.Get(), open, aReading); });
    aBlockRead(std::move(block));
  }
}
