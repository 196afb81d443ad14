#pragma once
// Transformation definitions: a named source system can be carried into a named target system by a
// method (here an affine matrix), in either direction; read from CSV rows with JSON parameters and
// matched by caption.

#include <cstdint>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.Affine.h"

enum TTransformationDirectionType : uint8_t { tdBidirectional, tdDirect, tdInverse };

// Base of the definitions: the captions of the two systems and the directions in which it may be used.
class TCoordinateTransformationDef : public TRefObject {
public:
  explicit TCoordinateTransformationDef(TTransformationDirectionType aType);
  TCoordinateTransformationDef(std::string aSource, std::string aTarget, TTransformationDirectionType aType);
  TCoordinateTransformationDef(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                               TTransformationDirectionType aType);

  const std::string& Source() const { return FSource; }
  void SetSource(std::string aValue) { FSource = std::move(aValue); }
  const std::string& Target() const { return FTarget; }
  void SetTarget(std::string aValue) { FTarget = std::move(aValue); }
  TTransformationDirectionType DirectionType() const { return FType; }
  void SetDirectionType(TTransformationDirectionType aValue) { FType = aValue; }

  // The transformation from the definition's source to its target, and the one for a request whose
  // source is the definition's target. The base raises ECoordinateSystemTransformerError.
  virtual TRef<TCoordinateTransformation> CreateDirectTransformation(const TCoordinateReferenceDef& aSource,
                                                                     const TCoordinateReferenceDef& aTarget);
  virtual TRef<TCoordinateTransformation> CreateInverseTransformation(const TCoordinateReferenceDef& aSource,
                                                                      const TCoordinateReferenceDef& aTarget);
  virtual void ReadParameters(const TRef<IJSONObject>& aValue) = 0;
  // Writes the parameters into aValue and returns it.
  virtual TRef<IJSONObject> WriteParameters(const TRef<IJSONObject>& aValue) const = 0;
  // The method's name as written in files.
  virtual std::string TypeName() const = 0;
  // Both captions equal ignoring case.
  virtual bool IsSame(const TCoordinateTransformationDef* aTransformationDef) const;
  virtual bool IsValid() const { return true; }

  // A new definition of the method named aTypeName (ignoring case); any other name raises
  // ECoordinateSystemError "Не известный тип трансформации: %s".
  static TRef<TCoordinateTransformationDef> TryCreateFromType(std::string_view aTypeName);
  // A definition from a row "source","target","type","parameters JSON"; nil for a blank row. A bad row
  // raises.
  static TRef<TCoordinateTransformationDef> CreateFromCSV(std::string_view aValue);
  // CreateFromCSV that reports a bad row as an error result instead.
  static TFunctionResult TryCreateFromCSV(std::string_view aValue, TRef<TCoordinateTransformationDef>& aDef);
  std::string ToCSV() const;

  // Valid, usable in that direction, and the captions match (non-blank, ignoring case).
  bool IsCanTransformDirect(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) const;
  bool IsCanTransformInverse(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget) const;
  bool IsCanTransform(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                      TTransformationDirectionType aDirectionType) const;
  // "\"source\" -> \"target\"".
  std::string ToString() const;
  // The transformation for a request from aSource to aTarget, in whichever direction fits.
  TFunctionResult TryCreateTransformation(const TCoordinateReferenceDef& aSource,
                                          const TCoordinateReferenceDef& aTarget,
                                          TRef<TCoordinateTransformation>& aTransformer);

  // {"Source", "Target", "Type", "Parameters": {...}}; returns aValue.
  TRef<IJSONObject> WriteToJson(const TRef<IJSONObject>& aValue) const;
  // Nil for a nil object.
  static TRef<TCoordinateTransformationDef> ReadFromJson(const TRef<IJSONObject>& aValue);

protected:
  std::string FSource;
  std::string FTarget;
  TTransformationDirectionType FType;
};

// An affine matrix from source to target coordinates; valid when the matrix can be inverted.
class TAffineTransformationDef : public TCoordinateTransformationDef {
public:
  static constexpr const char* kTypeName = "AffineTransform";

  TAffineTransformationDef();
  TAffineTransformationDef(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget);

  const TTransformMatrix& DirectMatrix() const { return FDirectMatrix; }
  const TTransformMatrix& InverseMatrix() const { return FInverseMatrix; }
  // Stores the matrix; the definition is valid when it can be inverted.
  void SetDirectMatrix(const TTransformMatrix& aMatrix);

  TRef<TCoordinateTransformation> CreateDirectTransformation(const TCoordinateReferenceDef& aSource,
                                                             const TCoordinateReferenceDef& aTarget) override;
  TRef<TCoordinateTransformation> CreateInverseTransformation(const TCoordinateReferenceDef& aSource,
                                                              const TCoordinateReferenceDef& aTarget) override;
  // "DirectMatrix" with the numbers "A11", "A12", "A21", "A22", "DX", "DY" (a missing one is 0); without
  // it the identity.
  void ReadParameters(const TRef<IJSONObject>& aValue) override;
  TRef<IJSONObject> WriteParameters(const TRef<IJSONObject>& aValue) const override;
  std::string TypeName() const override { return kTypeName; }
  // Also affine, with a direct matrix equal within 1e-8 per element.
  bool IsSame(const TCoordinateTransformationDef* aTransformationDef) const override;
  bool IsValid() const override { return FIsValid; }

private:
  bool FIsValid = false;
  TTransformMatrix FDirectMatrix{};
  TTransformMatrix FInverseMatrix{};
};

// Definitions in the order they were read; the first usable one wins.
class TCoordinateTransformationDefList : public Generics::TRefObjectList<TCoordinateTransformationDef> {
public:
  explicit TCoordinateTransformationDefList(bool anOwnObjects = true) : TRefObjectList(anOwnObjects) {}

  TCoordinateTransformationDef* Add(TCoordinateTransformationDef* aDef);
  TCoordinateTransformationDef* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // The first definition that can serve the request in aDirectionType, or nil.
  TCoordinateTransformationDef* Find(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                                     TTransformationDirectionType aDirectionType) const;
  // The transformation of the first definition usable in either direction.
  TFunctionResult TryCreateTransformation(const TCoordinateReferenceDef& aSource,
                                          const TCoordinateReferenceDef& aTarget,
                                          TRef<TCoordinateTransformation>& aTransformer) const;

  // Replaces the list by the definitions of the good lines; blank lines are skipped, and a bad line's
  // message is added to the result as a warning while loading goes on. An unsupported byte-order mark is
  // an error and loads nothing.
  TFunctionResult TryLoadFromStream(TStream& aStream);
  // Raises ECoordinateSystemError with the result's message when asked and the result is an error.
  void LoadFromStream(TStream& aStream, bool aThrowExceptions);
  // Clears the list, then loads the file when it exists.
  void LoadFromCSFile(const std::string& aFullFileName, bool aThrowExceptions);
  // One ToCSV line per definition, as reference lists are saved.
  void SaveToCSFile(const std::string& aFullFileName, bool aThrowExceptions) const;
};
