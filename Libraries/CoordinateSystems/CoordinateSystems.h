#pragma once
// The coordinate reference model: descriptions of coordinate systems with their CSV row, JSON, XML and
// human text forms, points and rectangles of transformations, areas of definition, the counted
// reference and transformation bases, and the lists of formats, references and transformations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/AClasses.h"
#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"
#include "platform/rtl/RefObjects.h"

class TStream;
class TXmlElement;

QEL_DECLARE_EXCEPTION(ECoordinateSystemError, ENonDideveException);
QEL_DECLARE_EXCEPTION(ECoordinateSystemTransformerError, ECoordinateSystemError);
QEL_DECLARE_EXCEPTION(ECriticalCoordinateSystemError, Exception);

enum TCoordinateReferenceType : uint8_t { csUnknown, csGeographical, csProjection, csLocal };

// "Geographic", "Projected", "Local"; empty for csUnknown.
std::string CoordinateReferenceTypeToString(TCoordinateReferenceType aType);
// The type whose text equals aText ignoring case; csUnknown for any other text.
TCoordinateReferenceType CoordinateReferenceTypeFromString(std::string_view aText);

// A point of a coordinate transformation; crosses the bridge library as three doubles.
struct TCSPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;

  // All three differences below 1e-15.
  bool IsEqual(const TCSPoint& aPoint) const;
  bool IsEqual(const TCSPoint& aPoint, double anEpsilon) const;
  bool IsEqualXY(const TCSPoint& aPoint, double anEpsilon) const;
  // (Y, X, Z).
  TCSPoint InverseXY() const;
};

// A rectangle of a coordinate transformation; normalised when P1.X <= P2.X and P1.Y <= P2.Y (Z values
// are never reordered). Crosses the bridge library as P1 then P2.
struct TCSRect {
  TCSPoint P1;
  TCSPoint P2;

  void Normalize();
  // Normalises, then widens X, Y and Z to include aPoint.
  void Expand(const TCSPoint& aPoint);
  TCSPoint P11() const { return P1; }
  TCSPoint P22() const { return P2; }
  // (P1.X, P2.Y) and (P2.X, P1.Y), each with the larger Z of the corners.
  TCSPoint P12() const;
  TCSPoint P21() const;
  void Clear();
  // "X1 Y1 X2 Y2" (see TCSScopeBounds::TryParse) into (X1, Y1, 0)-(X2, Y2, 0), normalised; unchanged on
  // failure.
  bool TryParse(std::string_view aValue);
  // The normalised text "X1 Y1 X2 Y2".
  std::string ToString() const;
  bool IsEqual(const TCSRect& anOther) const;
  // Both corners with X and Y exchanged, then normalised.
  TCSRect InverseXY() const;
};

static_assert(sizeof(TCSPoint) == 24 && sizeof(TCSRect) == 48, "points and rectangles cross the bridge as raw memory");

using TCSPointArray = std::vector<TCSPoint>;
// One flag byte per point (0 or 1), as the bridge library fills it.
using TCSBooleanArray = std::vector<uint8_t>;

// The points of the raising TCoordinateTransformation::TransformPoints.
struct TCSPointDynArray {
  TCSPointArray Points;
};

// An area of definition that may be open along one axis: an axis is valid when its extent is above
// 1e-16, so a strip bounded along one axis only still limits that axis.
struct TCSScopeBounds {
  double FX1 = 0;
  double FY1 = 0;
  double FX2 = 0;
  double FY2 = 0;
  bool FXValid = false;
  bool FYValid = false;
  bool FXYValid = false;

  // Minima into FX1/FY1, maxima into FX2/FY2, then the validity flags.
  void BuildFromPoints(const TCSPoint& aP1, const TCSPoint& aP2);
  void BuildFromRect(const TCSRect& aRect) { BuildFromPoints(aRect.P1, aRect.P2); }
  static TCSScopeBounds CreateFrom(const TCSRect& aRect);
  // Inclusive test on the valid axes; False with no valid axis.
  bool IsContains(const TCSPoint& aPoint) const;
  // (FX1, FY1, 0)-(FX2, FY2, 0), normalised.
  void ToRect(TCSRect& aRect) const;
  void Clear();
  // At least four blank-separated numbers ('.' or ',' as decimal separator; empty pieces skipped; numbers
  // after the fourth must be numbers and are ignored); corners ordered to minima and maxima. The validity
  // flags are not touched.
  bool TryParse(std::string_view aValue);
  // FX1, FY1, FX2, FY2 in the invariant number text, joined by single blanks.
  std::string ToString() const;
};

// A format in which a coordinate system can be described.
struct TCoordinateReferenceFormatDef {
  std::string Name;
  std::string Caption;
  std::string Description;
};

// One coordinate system as a value: a caption, a format name with a parameter text in that format (the
// datum), an axis-swap flag and an optional area of definition.
struct TCoordinateReferenceDef {
  TCoordinateReferenceType FCSType = csUnknown;
  std::string FCaption;
  std::string FFormat;
  std::string FParameters;
  bool FSwitchXY = false;
  TCSRect FBoundingBox;
  bool FBoundingBoxValid = false;

  void Clear();
  // Stores the trimmed text.
  void SetFormat(std::string_view aValue);
  // Trimmed format and trimmed parameters are both non-empty.
  bool IsHasDatum() const;
  // Trimmed format empty, or trimmed parameters and trimmed caption both empty: a def that carries only
  // a caption is null (the local system of a database without a coordinate system).
  bool IsNull() const;
  // False when either trimmed caption is empty; else the captions compared ignoring case.
  bool IsSameName(std::string_view aCaption) const;
  // False for an empty argument; else the trimmed argument and the format as stored (a CSV row keeps it
  // untrimmed) compared ignoring case.
  bool IsSameFormat(std::string_view aFormat) const;
  // Both have a datum and trimmed formats, trimmed parameters and SwitchXY agree (case-sensitive);
  // caption and box are ignored.
  bool IsSameDatum(const TCoordinateReferenceDef& aDef) const;
  // As IsSameDatum, but the SwitchXY flags differ.
  bool IsSameDatumButNotEqualXY(const TCoordinateReferenceDef& aDef) const;
  // Same datum, same name and equal boxes.
  bool IsEqual(const TCoordinateReferenceDef& aDef) const;
  // A copy that labels the other end of an axis exchange; SwitchXY is kept.
  TCoordinateReferenceDef InverseXYCoordinateReferenceDef() const;

  // "format:parameters" when the def has a datum, else the caption.
  std::string ToString() const;
  // Empty for a null def, else "caption (format:parameters)".
  std::string ToDebugString() const;
  // aNullText for a null def, else four lines of name, parameters, area and axis swap.
  std::string ToText(std::string_view aNullText) const;

  // One CSV row: caption, format and parameters quoted (quotes doubled, a blank value written empty),
  // the axis swap as -1 or 0, and the quoted box text when the box is valid. Line breaks and backslashes
  // of the parameters are escaped (CSVEncodeParameters).
  std::string ToCSV() const;
  // Reads a CSV row; never raises. On failure the def is left as it was.
  TFunctionResult TryFromCSV(std::string_view aCSVString);
  // TryFromCSV, raising Exception with the result's message on failure.
  void FromCSV(std::string_view aCSVString);

  // "format:parameters": the trimmed text before the first colon is the format, everything after it the
  // parameters. False when there is no colon; other fields are left as they are.
  bool TryParse(std::string_view aValue);
  // TCSRect::TryParse of the trimmed text into the box; the box validity takes the result.
  bool TryParseBbox(std::string_view aValue);

  // JSON form: "Caption", "Format", "Parameters" always, "SwitchXY" when set, "Type" when known, "BBox"
  // when valid. Reading requires "Format" and "Parameters".
  void ReadFromJson(const TRef<IJSONObject>& aValue);
  void WriteToJson(const TRef<IJSONObject>& aValue) const;
  // XML form as child elements of aNode; a nil node does nothing.
  void SaveToXml(TXmlElement aNode) const;
  void LoadFromXml(const TXmlElement& aNode);
};

TCSPoint CSPoint(double aX, double aY, double aZ);
// The rectangle of the two points, normalised.
TCSRect CSRect(const TCSPoint& aP1, const TCSPoint& aP2);
// Empty caption, trimmed format, untrimmed parameters, csUnknown, no axis swap, no box.
TCoordinateReferenceDef CoordinateReferenceDefFromDatum(std::string_view aFormat, std::string_view aParameters);
// The caption only.
TCoordinateReferenceDef CoordinateReferenceDefFromCaption(std::string_view aCaption);

// ---- CSV helpers shared by the list files ----

// The fields of one row, split at every comma (strict delimiting: blanks stay inside fields). A field that
// starts with a double quote is quoted: it runs to the next lone quote, a doubled quote inside standing for
// one; text after the closing quote up to the next comma is appended to the field; an unterminated quote
// runs to the end. A row that ends with a comma ends with an empty field; an empty row has no fields.
std::vector<std::string> SplitCSVRow(std::string_view aRow);
// A value as a quoted CSV field holds it: empty when its trimmed text is empty, else quotes doubled.
std::string EscapeCSVValue(std::string_view aValue);
// Parameters as one line: CR LF becomes \n (as always); a lone CR becomes \x0D, a lone LF \x0A, and a
// backslash that is followed by 'n' or 'x' becomes \x5C. Text that needs none of the new escapes is
// written exactly as rows have always been written.
std::string CSVEncodeParameters(std::string_view aParameters);
// The inverse: \n becomes CR LF; \x0D, \x0A and \x5C (hexadecimal digits in either case) become CR, LF
// and a backslash; every other backslash stays as it is, so rows written before the new escapes read as
// they always did.
std::string CSVDecodeParameters(std::string_view aText);

// The rows of a coordinate-system list, from the stream's start: the bytes read as StoredTextToUtf8 reads
// them (UTF-8 after a UTF-8 mark or when well-formed, code page 1251 otherwise); a row runs on over the
// line breaks inside its quoted fields (ParseCsvText) and keeps the number of the line it begins on; an
// empty line is a row too (a reference list stops there). A UTF-16 or UTF-32 mark is the error
// "Неподдерживаемая кодировка файла со списком систем координат", a UTF-8 mark before bytes that are not
// UTF-8, or lines in both encodings, that text with the reason after it. None gives rows.
TFunctionResult ReadCSListLines(TStream& aStream, std::vector<TCsvRecord>& aRows);
// Creates (or truncates) the file and writes the lines, each ended by CR LF, in code page 1251, or as
// UTF-8 with a byte-order mark where 1251 would not read back (Utf8ToAnsiOrMarkedUtf8). Failures to
// create or write the file raise.
void WriteCSListLines(const std::string& aFileName, const std::vector<std::string>& aLines);
// Writes one line per item made by aToCSV (WriteCSListLines); an item whose line cannot be made is
// skipped unless aThrowExceptions.
template <class TItems, class TToCSV>
void SaveCSListFile(const std::string& aFileName, const TItems& anItems, TToCSV&& aToCSV, bool aThrowExceptions) {
  std::vector<std::string> lines;
  for (const auto* item : anItems) {
    try {
      lines.push_back(aToCSV(item));
    } catch (const Exception&) {
      if (aThrowExceptions) throw;
    }
  }
  WriteCSListLines(aFileName, lines);
}

// ---- Counted objects ----

// Counted object with a free slot for an object a caller wants to attach (held).
class TCSObject : public TRefObject {
public:
  TRefObject* Data() const { return FData.Get(); }
  void SetData(TRefObject* aData) { FData = aData; }

protected:
  TRef<TRefObject> FData;
};

// A description format of coordinate systems.
class TCoordinateReferenceFormat : public TRefObject {
public:
  TCoordinateReferenceFormat(std::string aName, std::string aCaption, std::string aDescription);

  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return FCaption; }
  const std::string& Description() const { return FDescription; }
  // The name equals the trimmed argument ignoring case.
  bool IsSame(std::string_view aFormatName) const;
  static bool IsSame(std::string_view aFormatName1, std::string_view aFormatName2);
  TCoordinateReferenceFormatDef Def() const { return {FName, FCaption, FDescription}; }

private:
  std::string FName;
  std::string FCaption;
  std::string FDescription;
};

// A coordinate system as a counted object; providers subclass it.
class TCoordinateReference : public TCSObject {
public:
  TCoordinateReference(std::string_view aFormat, std::string aParameters, TCoordinateReferenceType aCSType);
  explicit TCoordinateReference(const TCoordinateReferenceDef& aDef);

  const TCoordinateReferenceDef& Def() const { return FDef; }
  std::string Caption() const { return GetCaption(); }
  void SetCaption(std::string aValue) { FDef.FCaption = std::move(aValue); }
  const std::string& Format() const { return FDef.FFormat; }
  const std::string& Parameters() const { return FDef.FParameters; }
  void SetParameters(std::string aValue) { FDef.FParameters = std::move(aValue); }
  TCoordinateReferenceType CSType() const { return FDef.FCSType; }
  bool SwitchXY() const { return FDef.FSwitchXY; }
  const TCSRect& BoundingBox() const { return FDef.FBoundingBox; }
  bool BoundingBoxValid() const { return FDef.FBoundingBoxValid; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string aValue) { FDescription = std::move(aValue); }

  virtual std::string GetCaption() const;
  // The other's def (through SetDef), data object and description.
  virtual void Assign(const TCoordinateReference& aCoordinateReference);
  virtual void ReadFromJson(const TRef<IJSONObject>& aValue);
  virtual void WriteToJson(const TRef<IJSONObject>& aValue) const;
  // A new plain TCoordinateReference, whatever this object's class, with the def, description and data.
  virtual TRef<TCoordinateReference> Clone() const;
  virtual void SetDef(const TCoordinateReferenceDef& aDef);

  // Clears the def and the description.
  void Clear();
  // False when this reference is null or aCoordinateSystem is nil; True for the same object; else the
  // defs are the same datum.
  bool IsSame(const TCoordinateReference* aCoordinateSystem) const;
  bool IsSame(const TCoordinateReferenceDef& aDef) const;
  // The def has no datum.
  bool IsNull() const { return !FDef.IsHasDatum(); }
  // True for nil or a reference without a datum.
  static bool IsNull(const TCoordinateReference* aReference) { return !aReference || aReference->IsNull(); }
  std::string ToString() const { return FDef.ToString(); }

protected:
  TCoordinateReferenceDef FDef;
  std::string FDescription;
};

// Maps coordinates of its Source system into its Target system.
class TCoordinateTransformation : public TCSObject {
public:
  TCoordinateTransformation(TCoordinateReference* aSource, TCoordinateReference* aTarget);
  // Wraps each def in a new plain TCoordinateReference.
  TCoordinateTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget);

  TCoordinateReference* Source() const { return FSource.Get(); }
  TCoordinateReference* Target() const { return FTarget.Get(); }

  // The message is emptied first; on failure the coordinates are left as they were unless the class says
  // otherwise.
  virtual bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) = 0;
  virtual bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) = 0;
  virtual bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) = 0;
  virtual bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) = 0;

  // The operations above with the message and success array discarded.
  bool TryTransformPoints(TCSPointArray& aPoints);
  bool TryTransformPoint(TCSPoint& aPoint);
  bool TryTransformRect(TCSRect& aRect);
  bool TryInverseTransformRect(TCSRect& aRect);

  // The transformed copy; a failure raises ECoordinateSystemTransformerError with the operation's message.
  TCSPoint TransformPoint(const TCSPoint& aPoint);
  TCSRect TransformRect(const TCSRect& aRect);
  TCSRect InverseTransformRect(const TCSRect& aRect);
  // An empty array raises Exception "CSPointArray array is empty".
  TCSPointDynArray TransformPoints(const TCSPointDynArray& aPoints);

  // aDef is the same datum as the source or as the target: both test both ends.
  bool IsSource(const TCoordinateReferenceDef& aDef) const;
  bool IsTarget(const TCoordinateReferenceDef& aDef) const;
  // Carries an area of definition into the target system corner by corner; an axis that was open stays
  // at 0. True only when both corners were transformed.
  bool TryTransformScopeBounds(TCSScopeBounds& aBounds);
  // The point through the inverse rectangle operation.
  bool TryInverseTransformPoint(TCSPoint& aPoint);

protected:
  TRef<TCoordinateReference> FSource;
  TRef<TCoordinateReference> FTarget;
};

// ---- Lists ----

class TCoordinateReferenceFormatList : public Generics::TRefObjectList<TCoordinateReferenceFormat> {
public:
  explicit TCoordinateReferenceFormatList(bool anOwnObjects = true) : TRefObjectList(anOwnObjects) {}

  TCoordinateReferenceFormat* Add(TCoordinateReferenceFormat* aFormat);
  void AddRange(const TCoordinateReferenceFormatList& aFormats);
  // The first format whose name equals aName ignoring case, or nil.
  TCoordinateReferenceFormat* FindByName(std::string_view aName) const;
  TCoordinateReferenceFormat* GetItem(int32_t anIndex) const { return Items(anIndex); }
};

class TCoordinateReferenceList : public Generics::TRefObjectList<TCoordinateReference> {
public:
  explicit TCoordinateReferenceList(bool anOwnObjects = true) : TRefObjectList(anOwnObjects) {}

  TCoordinateReference* Add(TCoordinateReference* aReference);
  TCoordinateReference* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // The first item that IsSame as aDef, or -1.
  int32_t IndexOfByDef(const TCoordinateReferenceDef& aDef) const;
  TCoordinateReference* FindByDef(const TCoordinateReferenceDef& aDef) const;
  TCoordinateReference* FindByDef(std::string_view aFormat, std::string_view aParameters) const;
  // Keeps the first item of every datum; items without a datum go too.
  void RemoveDuplicates();

  // Replaces the list by one reference per array element.
  void ReadFromJson(const TRef<IJSONArray>& anArray);
  void WriteToJson(const TRef<IJSONArray>& anArray) const;

  // Appends one reference per row up to the first row that does not read (a blank line included): that
  // row's error is the result, and the rows before it stay. An encoding that does not read is an error
  // and adds nothing.
  TFunctionResult TryLoadFromStream(TStream& aStream);
  // Raises ECoordinateSystemError with the result's message when asked and the result is an error.
  void LoadFromStream(TStream& aStream, bool aThrowExceptions);
  // Nothing when the file does not exist.
  void LoadFromCSFile(const std::string& aFullFileName, bool aThrowExceptions);
  // One ToCSV line per item (WriteCSListLines: code page 1251, CR LF); an item that fails is skipped
  // unless aThrowExceptions. Failures of the file itself raise.
  void SaveToCSFile(const std::string& aFullFileName, bool aThrowExceptions) const;
};

class TCoordinateTransformationList : public Generics::TRefObjectList<TCoordinateTransformation> {
public:
  explicit TCoordinateTransformationList(bool anOwnObjects = true) : TRefObjectList(anOwnObjects) {}

  TCoordinateTransformation* Add(TCoordinateTransformation* aTransformation);
  TCoordinateTransformation* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // The first transformation whose source IsSame aSource and whose target IsSame aTarget, or nil.
  TCoordinateTransformation* FindBySourceAndTarget(const TCoordinateReferenceDef& aSource,
                                                   const TCoordinateReferenceDef& aTarget) const;
};
