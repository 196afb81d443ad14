#pragma once
// The geometry of one agency object as a contour with the number of the contour in the file; one
// reader per schema family turns its spatial elements into contour parts, and the list reads the
// contour containers of the schemas.

#include <memory>
#include <string>
#include <string_view>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "formats/core/TalmirElements.h"
#include "formats/recognition/TalmirFile.h"

class TXMLPacker;
class TXMLSeqParser;

// A contour of the agency model; which parts are holes is left to the contour.
class TEntitySpatial : public TContour, public TTalmirReadable {
public:
  // Set by the import for contours taken from MIF/MID files; the readers leave it empty.
  std::string FCadNumber;
  // As the file gives it; empty when it gives none.
  std::string FContourNumber;

  // A plain contour with copies of the parts, one reference held for the caller.
  TRef<TContour> Clone() const;
  // Area with holes.
  double GetSquare(bool aCanUseNormalize) const;
  // Which parts are holes; aPartHoles is emptied first.
  void CalcHoles(TBooleanArray& aPartHoles) const;
  TContourPointRelation ContainsPoint(const TDPoint& aPoint, double anEpsilon) const;
  // The label point, its coordinates exchanged when aChangeCoordinatesXY is set.
  TDPoint GetMassCenter(bool aChangeCoordinatesXY) const;
  // The centre of the bounds; (0, 0) without parts or bounds.
  TDPoint GetExtentCenter() const;

  // The numbers, then each part as "Parts[i]" = "closed: X Y [convexity]; ..." or "open: ...".
  void DumpTo(TModelDump& aDump) const override;

  // Where one schema family keeps its spatial elements: names relative to the node read (a spatial
  // element), to a spatial element (a unit) and to a unit (its ordinate, the radius of a circle).
  struct TSpatialNames {
    TXmlPath FSpatialElement;
    TXmlPath FUnit;
    TXmlPath FOrdinate;
    const char* FX;
    const char* FY;
    TXmlPath FRadius;            // unset: circles are read as points
    bool FOrdinatesAsAttributes; // X and Y are attributes of the ordinate, else its child texts
  };

protected:
  // Appends one part per spatial element under aNode (an empty one for an element without units);
  // a part whose last vertex repeats the first closes.
  virtual void ReadSpatialElements(const TXMLNode* aNode, const TSpatialNames& aNames);
};


// KPT 10 and 09, KVZU 06 and 07, KPZU 06: namespaced elements, ordinates as attributes, circles.
class TKptEntitySpatial10 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};
class TKptEntitySpatial09 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};
class TKvzuEntitySpatial06 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};
class TKpzuEntitySpatial06 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};

// KPT 08: underscored elements, no circles.
class TKptEntitySpatial08 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};

// Schema of parcels: as KPT 08 with new ordinates.
class TSchemaParcelsEntitySpatial01 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};

// Unified-register schemas: ordinates as child texts "x" and "y", no circles.
class TEKptEntitySpatial01 : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;

protected:
  void ReadSpatialElements(const TXMLNode* aNode, const TSpatialNames& aNames) override;
};

// List for rating: the geometry comes from MIF/MID files, the XML gives none.
class TLfrEntitySpatial : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode* aNode) override;
};

// The spatial reader of one schema family and where a contour of a container keeps its spatial element
// and its number; the kinds table names one per (kind, version) pair that has spatials.
struct TEntitySpatialClass {
  TRef<TEntitySpatial> (*FCreate)();
  const char* FContourSpatial; // the spatial below a contour
  // Attribute of the contour with its number; nil: the text of its child "number_pp", or, when that is
  // empty and the container holds more than one contour, its position from 1.
  const char* FContourNumber;
  // A packer of the family's units for one reader (PackSpatialUnits).
  std::shared_ptr<TXMLPacker> (*FCreatePacker)();
};

extern const TEntitySpatialClass kKptEntitySpatials10;
extern const TEntitySpatialClass kKptEntitySpatials09;
extern const TEntitySpatialClass kKptEntitySpatials08;
extern const TEntitySpatialClass kKvzuEntitySpatials06;
extern const TEntitySpatialClass kKpzuEntitySpatials06;
extern const TEntitySpatialClass kSchemaParcelsEntitySpatials01;
extern const TEntitySpatialClass kEKptEntitySpatials01;

// The spatial reader of the pair's row; nil when the pair has none.
const TEntitySpatialClass* EntitySpatialClass(TTalmirFileType aFileType, std::string_view aFileVersion);
// Has aParser pack the units of the spatial elements of a file of that kind and version as it builds
// its sub-trees, so that a ring of millions of vertices costs their coordinates rather than nodes; the
// pair's spatial reader takes the packed units as it takes the elements. A pair without one packs nothing.
void PackSpatialUnits(TXMLSeqParser& aParser, TTalmirFileType aFileType, std::string_view aFileVersion);

// The contours of one object, in file order.
class TEntitySpatialList : public TTalmirElementList<TEntitySpatial> {
public:
  // Reads a contour container ("Contours", "contours", "Boundaries": one spatial per contour) or a
  // single spatial element ("EntitySpatial", "Entity_Spatial", "entity_spatial") with the reader of
  // the file's kind and version; other nodes and unknown kinds add nothing.
  void LoadFromXml(const TXMLNode* aNode, TTalmirFileType aFileType, std::string_view aFileVersion);
  // The same with the reader of a pair already looked up; nil adds nothing.
  void LoadFromXml(const TXMLNode* aNode, const TEntitySpatialClass* aClass);

private:
  void LoadContours(const TXMLNode* aNode, std::string_view aContourName, const TEntitySpatialClass& aClass);
  void AddSpatial(const TXMLNode* aNode, std::string aContourNumber, const TEntitySpatialClass& aClass);
};

// A field-table reader (Custom) of contours with the reader of kind K and version V.
template <TTalmirFileType K, const char* V> void ReadSpatials(TEntitySpatialList& aList, const TXMLNode* aNode) {
  static const TEntitySpatialClass* const spatials = EntitySpatialClass(K, V);
  aList.LoadFromXml(aNode, spatials);
}
