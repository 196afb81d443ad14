#pragma once
// The steps every object kind writes its objects with: the object found by its key (update mode) or added,
// its shapes rebuilt from the file's contours through the run's transformation, placeholders for missing
// geometry, captions with the cadastral number, and the keys built from numbers.

#include <string>
#include <string_view>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/RefObjects.h"

class TTalmirImporter;
class TContour;
class TEntitySpatial;
struct TDPoint;

// The layer's object whose key field in the table of that caption holds aKey as the field stores it
// (trimmed; a key too long for the field is stored by none), else a new object of the layer. Only objects of this layer are taken
// or deleted. The first object found is kept; later objects of the same key are deleted at the next commit,
// except the ones the current file found or added. An object this file already found or added for the key
// is returned again.
TRef<IKorvanMapObject> FindOrCreateMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                             std::string_view aTableCaption, const std::string& aKey,
                                             std::string_view aKeyField);

// The object to write for aKey: in update mode the one FindOrCreateMapObject gives, otherwise a new one.
// An object that existed before this file loses its shapes and keeps its values and sub-table records:
// only what the kind's writers write replaces them. An object the file found or added before keeps what
// the file wrote for it, its further contours being added. In update mode an object that had a geometry
// (a shape with a vertex) ends with its shapes, whole, unless every new shape written for it (contours,
// points, captions, placeholders at its block's centre) transformed: the kinds write one object's shapes
// before they prepare the next.
// Nil in update mode for a key longer than its key field, with an error line naming the key: the caller
// writes nothing of that object. Called inside a TTalmirImporter::TWholeObject that lasts to the object's
// last value, so that a stop waits for the object to be whole. Every object handed out is one step of the
// run's progress (its activity's OperationIterate). anAdded, when given, tells whether the object was
// added now (it holds no values yet, not even its key).
TRef<IKorvanMapObject> PrepareMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                        std::string_view aTableCaption, const std::string& aKey,
                                        std::string_view aKeyField, bool* anAdded = nullptr);
// Ends the object of update mode whose new shapes were being written: when one of them did not transform
// and it had a geometry (stored, or written by the file before), its shapes are those again and the new
// ones go; an object that kept its stored shapes earlier in the file takes no new shape. Called before the
// next object is prepared and before every commit.
void FinishMapObject(TTalmirImporter& anImporter);

// Fills the host contour with the file contour through the run's transformation (the per-district one
// chooses by aKey), swapped on request; unless anAppend, the host contour is cleared first. When the
// transformation fails, a vertex of it overflowing included, nothing it wrote stays: the contour is left
// as it was (appending) or empty, so that the object is drawn nowhere, and an error line names the object
// and the first vertex that failed, and says so when the object keeps the shapes it had (PrepareMapObject).
// A transformation that cannot be prepared for the district raises. The bounds of what was written extend
// the importer's. True when the contour was transformed.
bool WriteGeometry(TTalmirImporter& anImporter, const std::string& aKey, const TContour& aContour,
                   IKorvanContour& anKorvanContour, bool anAppend = false);
// WriteGeometry for objects that are keyed by no cadastral number (bounds, zones): the per-district
// transformation chooses by the number of their block; an error names the object by aKey.
bool TransformContour(TTalmirImporter& anImporter, const std::string& aBlockNumber, std::string_view aKey,
                      const TContour& aContour, IKorvanContour& anKorvanContour, bool anAppend = false);

// A new part with one vertex at (0, 0).
void AddOriginVertex(IKorvanContour& anKorvanContour);
// A new part with one vertex at the centre of the block's contour, through the transformation chosen by
// the block's number and swapped on request; (0, 0) when the block has no contour. Where the
// transformation fails, nothing, and an error line names the object of aKey.
void AddBlockCenterPoint(TTalmirImporter& anImporter, const TEntitySpatial* aBlockContour,
                         const std::string& aBlockNumber, std::string_view aKey, IKorvanContour& anKorvanContour);
// A new part with one vertex at a point of the file's plane (a survey point), through the transformation
// chosen by aDistrict and swapped on request like the shapes; where the transformation fails, nothing, and
// an error line names the object of aKey. It does not widen the bounds of what was written.
void AddPointVertex(TTalmirImporter& anImporter, const std::string& aDistrict, std::string_view aKey,
                    const TDPoint& aPoint, IKorvanContour& anKorvanContour);
// By the caption mode: nothing, or a new shape with the full or the short caption style whose one vertex
// is the label point of the contour, transformed and swapped like the contour's shape ((0, 0) for a
// contour without parts; no vertex where the label point does not transform).
void AddCadNumberCaption(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TContour& aContour,
                         const std::string& aShortStyleId, const std::string& aFullStyleId);

// The contour number when the number is empty, "number(contour)" when both are set, else the number.
std::string GetContourObjectName(std::string_view aNumber, std::string_view aContourNumber);
// "number/contour" when the contour number is set, else the number.
std::string JoinNumber(std::string_view aNumber, std::string_view aContourNumber);
// The last piece of the number split at ':' (blanks also split, double quotes quote); empty for a blank
// number.
std::string GetShortCadastralNumber(std::string_view aNumber);
