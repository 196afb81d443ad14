/*
 * Implements transformation definitions. A definition names a source and a target system by
 * caption, says in which directions it may be used, and builds a TCoordinateTransformation for a
 * request whose captions match. Definitions are created by type name from CSV rows or JSON
 * objects, and each then reads its own parameters. The affine kind keeps a direct matrix and its
 * inverse, and it is valid only when the inverse exists. The list keeps definitions in load order
 * and searches them front to back, so earlier rows take precedence over later ones for the same
 * pair.
 */
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"

#include <filesystem>

#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"

namespace {

const char* const kCreateTransformationError = "Ошибка создания преобразования СК из \"%s\" в \"%s\"";
// The order of these names matches the element arrays in ReadParameters and WriteParameters, so
// "DX" and "DY" go to tx and ty.
const char* const kMatrixNames[6] = {"A11", "A12", "A21", "A22", "DX", "DY"};

// A member of the matrix object as a number; a missing member is 0.
double ReadMatrixNumber(const TRef<IJSONObject>& aMatrix, const char* aName) {
  // A null value reads as 0, while any other non-numeric type, such as a string or a boolean,
  // raises instead of being converted.
  const TJSONValue value = aMatrix->TryGetValue(aName);
  switch (value.GetType()) {
  case jtNull:
    return 0;
  case jtInt:
  case jtInt64:
  case jtDouble:
    return double(value);
  default:
    throw ECoordinateSystemError(Format("Параметр \"%s\" матрицы трансформации не является числом", {aName}));
  }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCoordinateTransformationDef

TCoordinateTransformationDef::TCoordinateTransformationDef(TTransformationDirectionType aType) : FType(aType) {}

TCoordinateTransformationDef::TCoordinateTransformationDef(std::string aSource, std::string aTarget,
                                                           TTransformationDirectionType aType)
    : FSource(std::move(aSource)), FTarget(std::move(aTarget)), FType(aType) {}

TCoordinateTransformationDef::TCoordinateTransformationDef(const TCoordinateReferenceDef& aSource,
                                                           const TCoordinateReferenceDef& aTarget,
                                                           TTransformationDirectionType aType)
    : FSource(aSource.FCaption), FTarget(aTarget.FCaption), FType(aType) {}

// The base knows no method, so both creators raise with the two captions. TryCreateTransformation
// does not catch this.
TRef<TCoordinateTransformation> TCoordinateTransformationDef::CreateDirectTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) {
  throw ECoordinateSystemTransformerError(Format(kCreateTransformationError, {aSource.FCaption, aTarget.FCaption}));
}

TRef<TCoordinateTransformation> TCoordinateTransformationDef::CreateInverseTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) {
  throw ECoordinateSystemTransformerError(Format(kCreateTransformationError, {aSource.FCaption, aTarget.FCaption}));
}

// The direction type is not compared, and a nil argument is never the same.
bool TCoordinateTransformationDef::IsSame(const TCoordinateTransformationDef* aTransformationDef) const {
  return aTransformationDef && SameText(FSource, aTransformationDef->FSource) &&
         SameText(FTarget, aTransformationDef->FTarget);
}

TRef<TCoordinateTransformationDef> TCoordinateTransformationDef::TryCreateFromType(std::string_view aTypeName) {
  // Only the affine type is known. The match ignores case, so "affinetransform" also yields an
  // affine definition.
  if (SameText(aTypeName, TAffineTransformationDef::kTypeName)) return MakeRef<TAffineTransformationDef>();
  throw ECoordinateSystemError(Format("Не известный тип трансформации: %s", {aTypeName}));
}

TRef<TCoordinateTransformationDef> TCoordinateTransformationDef::CreateFromCSV(std::string_view aValue) {
  // A blank or whitespace-only row gives nil rather than an error, which lets list loading skip
  // empty lines.
  if (TrimText(aValue).empty()) return nullptr;
  const std::vector<std::string> fields = SplitCSVRow(aValue);
  const std::string formatError = Format("Неверный формат описания трансформации системы координат (%s)", {aValue});
  if (fields.size() < 4) throw ECoordinateSystemError(formatError);
  // The type is resolved before the parameters are parsed, so an unknown type raises its own
  // message even when the JSON is also bad. Example: the row
  // "A","B","AffineTransform","{""DirectMatrix"":{""A11"":1}}" splits into four fields, and the
  // fourth is unescaped to {"DirectMatrix":{"A11":1}}. The other five numbers read as 0, so the
  // matrix cannot be inverted, yet the invalid definition is still returned.
  TRef<TCoordinateTransformationDef> def = TryCreateFromType(fields[2]);
  def->FSource = fields[0];
  def->FTarget = fields[1];
  const TRef<IJSONValue> parameters = TJSON::FromJSONString(fields[3]);
  if (!parameters->IsObject()) throw ECoordinateSystemError(formatError);
  def->ReadParameters(parameters->GetAsObject());
  return def;
}

TFunctionResult TCoordinateTransformationDef::TryCreateFromCSV(std::string_view aValue,
                                                               TRef<TCoordinateTransformationDef>& aDef) {
  // Only Exception-derived errors become an error result. aDef is nil on every failure and also
  // after a blank row.
  aDef = nullptr;
  try {
    aDef = CreateFromCSV(aValue);
    return TFunctionResult::OkResult();
  } catch (const Exception& e) {
    aDef = nullptr;
    return TFunctionResult::ErrorResult(e.Message());
  }
}

std::string TCoordinateTransformationDef::ToCSV() const {
  // Every field is quoted with its quotes doubled, so the parameter JSON survives SplitCSVRow and
  // reads back through CreateFromCSV. A blank caption is written as an empty quoted field.
  const std::string parameters = WriteParameters(TJSON::JSONObject())->ToString();
  return "\"" + EscapeCSVValue(FSource) + "\",\"" + EscapeCSVValue(FTarget) + "\",\"" + EscapeCSVValue(TypeName()) +
         "\",\"" + EscapeCSVValue(parameters) + "\"";
}

bool TCoordinateTransformationDef::IsCanTransformDirect(const TCoordinateReferenceDef& aSource,
                                                        const TCoordinateReferenceDef& aTarget) const {
  // The request's source must match the definition's source. IsSameName compares the captions, so
  // a blank caption on either side never matches.
  return IsValid() && (FType == tdBidirectional || FType == tdDirect) && aSource.IsSameName(FSource) &&
         aTarget.IsSameName(FTarget);
}

bool TCoordinateTransformationDef::IsCanTransformInverse(const TCoordinateReferenceDef& aSource,
                                                         const TCoordinateReferenceDef& aTarget) const {
  // Here the request runs backwards: its source must carry the definition's target caption, and
  // its target the definition's source caption.
  return IsValid() && (FType == tdBidirectional || FType == tdInverse) && aSource.IsSameName(FTarget) &&
         aTarget.IsSameName(FSource);
}

bool TCoordinateTransformationDef::IsCanTransform(const TCoordinateReferenceDef& aSource,
                                                  const TCoordinateReferenceDef& aTarget,
                                                  TTransformationDirectionType aDirectionType) const {
  switch (aDirectionType) {
  // A requested tdBidirectional accepts either direction, and the direct direction is checked
  // first.
  case tdBidirectional:
    return IsCanTransformDirect(aSource, aTarget) || IsCanTransformInverse(aSource, aTarget);
  case tdDirect:
    return IsCanTransformDirect(aSource, aTarget);
  case tdInverse:
    return IsCanTransformInverse(aSource, aTarget);
  }
  return false;
}

std::string TCoordinateTransformationDef::ToString() const {
  return Format("\"%s\" -> \"%s\"", {FSource, FTarget});
}

TFunctionResult TCoordinateTransformationDef::TryCreateTransformation(const TCoordinateReferenceDef& aSource,
                                                                      const TCoordinateReferenceDef& aTarget,
                                                                      TRef<TCoordinateTransformation>& aTransformer) {
  aTransformer = nullptr;
  if (!IsValid())
    return TFunctionResult::ErrorResultFmt(
        "Ошибка создания преобразования СК из \"%s\" в \"%s\". Неверно заданные параметры преобразования \"%s\"",
        {aSource.FCaption, aTarget.FCaption, ToString()});
  // Direct is tried before inverse, so a definition whose source and target captions are equal
  // always uses its direct method.
  if (IsCanTransformDirect(aSource, aTarget)) {
    aTransformer = CreateDirectTransformation(aSource, aTarget);
    return TFunctionResult::OkResult();
  }
  if (IsCanTransformInverse(aSource, aTarget)) {
    aTransformer = CreateInverseTransformation(aSource, aTarget);
    return TFunctionResult::OkResult();
  }
  return TFunctionResult::ErrorResultFmt(kCreateTransformationError, {aSource.FCaption, aTarget.FCaption});
}

// "Parameters" is written as a nested object built by the concrete type, in the same shape that
// ReadFromJson reads back.
TRef<IJSONObject> TCoordinateTransformationDef::WriteToJson(const TRef<IJSONObject>& aValue) const {
  aValue->Add("Source", FSource);
  aValue->Add("Target", FTarget);
  aValue->Add("Type", TypeName());
  aValue->AddObject("Parameters", WriteParameters(TJSON::JSONObject()));
  return aValue;
}

TRef<TCoordinateTransformationDef> TCoordinateTransformationDef::ReadFromJson(const TRef<IJSONObject>& aValue) {
  if (!aValue) return nullptr;
  // A missing "Type" reads as empty and raises through TryCreateFromType. Missing captions become
  // empty, which makes the definition match no request.
  TRef<TCoordinateTransformationDef> def = TryCreateFromType(aValue->TryGetValue("Type").DefString(""));
  def->FSource = aValue->TryGetValue("Source").DefString("");
  def->FTarget = aValue->TryGetValue("Target").DefString("");
  const TJSONValue parameters = aValue->GetValue("Parameters");
  if (!parameters.IsObject()) throw ECoordinateSystemError("Параметры трансформации должны быть объектом JSON");
  def->ReadParameters(TRef<IJSONObject>(parameters));
  return def;
}

// ---------------------------------------------------------------------------------------------------------
// TAffineTransformationDef

TAffineTransformationDef::TAffineTransformationDef() : TCoordinateTransformationDef(tdBidirectional) {}

TAffineTransformationDef::TAffineTransformationDef(const TCoordinateReferenceDef& aSource,
                                                   const TCoordinateReferenceDef& aTarget)
    : TCoordinateTransformationDef(aSource, aTarget, tdBidirectional) {}

void TAffineTransformationDef::SetDirectMatrix(const TTransformMatrix& aMatrix) {
  FDirectMatrix = aMatrix;
  // The inverse is computed once here, so FDirectMatrix and FInverseMatrix stay consistent. A
  // matrix that cannot be inverted leaves FIsValid false, and both creators then fail their
  // assertion.
  FIsValid = MatrixInvert(aMatrix, FInverseMatrix);
}

TRef<TCoordinateTransformation> TAffineTransformationDef::CreateDirectTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) {
  QEL_ASSERT(IsValid(), "Неверно заданы параметры аффинного преобразования");
  // The transformer is built from the request's own reference definitions, not from the captions
  // stored here.
  return MakeRef<TAffineCoordinateSystemTransformer>(aSource, aTarget, FDirectMatrix);
}

TRef<TCoordinateTransformation> TAffineTransformationDef::CreateInverseTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) {
  QEL_ASSERT(IsValid(), "Неверно заданы параметры аффинного преобразования");
  // This works like the direct case but uses the inverse matrix; it is chosen when the request's
  // source is this definition's target.
  return MakeRef<TAffineCoordinateSystemTransformer>(aSource, aTarget, FInverseMatrix);
}

void TAffineTransformationDef::ReadParameters(const TRef<IJSONObject>& aValue) {
  TTransformMatrix matrix;
  // Without a "DirectMatrix" member, or without aValue, the identity remains, and since it is
  // invertible the definition is valid. When the member is present, all six numbers overwrite the
  // identity, so a missing "A11" becomes 0, not 1.
  MatrixIdentity(matrix);
  if (aValue && aValue->HasProperty("DirectMatrix")) {
    const TJSONValue member = aValue->GetValue("DirectMatrix");
    if (!member.IsObject())
      throw ECoordinateSystemError("Параметр \"DirectMatrix\" трансформации должен быть объектом JSON");
    const TRef<IJSONObject> values = member;
    double* const elements[6] = {&matrix.a11, &matrix.a12, &matrix.a21, &matrix.a22, &matrix.tx, &matrix.ty};
    for (int i = 0; i < 6; ++i)
      *elements[i] = ReadMatrixNumber(values, kMatrixNames[i]);
  }
  SetDirectMatrix(matrix);
}

TRef<IJSONObject> TAffineTransformationDef::WriteParameters(const TRef<IJSONObject>& aValue) const {
  const TRef<IJSONObject> values = TJSON::JSONObject();
  const double elements[6] = {FDirectMatrix.a11, FDirectMatrix.a12, FDirectMatrix.a21,
                              FDirectMatrix.a22, FDirectMatrix.tx,  FDirectMatrix.ty};
  for (int i = 0; i < 6; ++i)
    values->Add(kMatrixNames[i], elements[i]);
  aValue->AddObject("DirectMatrix", values);
  return aValue;
}

bool TAffineTransformationDef::IsSame(const TCoordinateTransformationDef* aTransformationDef) const {
  // Only another affine definition can match. The base comparison checks the captions, and the
  // direct matrices must agree within 1e-8 per element; the inverses are derived from them and are
  // not compared.
  const auto* other = dynamic_cast<const TAffineTransformationDef*>(aTransformationDef);
  return other && TCoordinateTransformationDef::IsSame(other) &&
         MatrixSameValue(FDirectMatrix, other->FDirectMatrix, 1e-8);
}

// ---------------------------------------------------------------------------------------------------------
// TCoordinateTransformationDefList

TCoordinateTransformationDef* TCoordinateTransformationDefList::Add(TCoordinateTransformationDef* aDef) {
  TRefObjectList::Add(aDef);
  return aDef;
}

TCoordinateTransformationDef* TCoordinateTransformationDefList::Find(const TCoordinateReferenceDef& aSource,
                                                                     const TCoordinateReferenceDef& aTarget,
                                                                     TTransformationDirectionType aDirectionType) const {
  // Definitions are scanned in load order and the first one that fits is returned, so a later
  // duplicate for the same pair is never used.
  for (TCoordinateTransformationDef* def : *this)
    if (def->IsCanTransform(aSource, aTarget, aDirectionType)) return def;
  return nullptr;
}

TFunctionResult TCoordinateTransformationDefList::TryCreateTransformation(
    const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
    TRef<TCoordinateTransformation>& aTransformer) const {
  aTransformer = nullptr;
  // Find already requires IsValid, so the invalid-parameters error of the definition's
  // TryCreateTransformation is not produced on this path.
  if (TCoordinateTransformationDef* def = Find(aSource, aTarget, tdBidirectional))
    return def->TryCreateTransformation(aSource, aTarget, aTransformer);
  return TFunctionResult::ErrorResultFmt("Не найдено преобразования СК из \"%s\" в \"%s\"",
                                         {aSource.FCaption, aTarget.FCaption});
}

TFunctionResult TCoordinateTransformationDefList::TryLoadFromStream(TStream& aStream) {
  // The list is cleared first, so a stream that cannot be read leaves the list empty rather than
  // holding the previous definitions.
  Clear();
  std::vector<TCsvRecord> rows;
  TFunctionResult result = ReadCSListLines(aStream, rows);
  if (result.Fail()) return result;
  for (const TCsvRecord& row : rows) {
    TRef<TCoordinateTransformationDef> def;
    // A bad row adds its message to the result, joined by CRLF, and loading goes on. A blank row
    // yields nil and is skipped silently.
    const TFunctionResult lineResult = TCoordinateTransformationDef::TryCreateFromCSV(row.Text, def);
    if (lineResult.Fail())
      result.AppendWarning(lineResult.FMessage, "\r\n");
    else if (def)
      Add(def.Get());
  }
  return result;
}

void TCoordinateTransformationDefList::LoadFromStream(TStream& aStream, bool aThrowExceptions) {
  const TFunctionResult result = TryLoadFromStream(aStream);
  if (aThrowExceptions && result.Fail()) throw ECoordinateSystemError(result.FMessage);
}

void TCoordinateTransformationDefList::LoadFromCSFile(const std::string& aFullFileName, bool aThrowExceptions) {
  // This clears before checking the file, unlike the reference list. A missing file therefore
  // leaves an empty list and is never reported, even with aThrowExceptions.
  Clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(aFullFileName, error)) return;
  TFileStream file(aFullFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, aThrowExceptions);
}

void TCoordinateTransformationDefList::SaveToCSFile(const std::string& aFullFileName, bool aThrowExceptions) const {
  SaveCSListFile(
      aFullFileName, *this, [](const TCoordinateTransformationDef* aDef) { return aDef->ToCSV(); }, aThrowExceptions);
}
