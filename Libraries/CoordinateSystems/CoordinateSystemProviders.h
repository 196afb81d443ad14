#pragma once
// Sources of coordinate-system formats, predefined references and transformations.

#include <initializer_list>
#include <string>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"

struct TGeoFileInfo;

// A source of formats, predefined references and transformations (the bridge library, the built-in
// zoned systems). References and transformations handed out through TRef out parameters carry one
// reference for the caller.
class TCoordinateSystemProvider : public TRefObject {
public:
  explicit TCoordinateSystemProvider(std::string aName) : FName(std::move(aName)) {}

  const std::string& Name() const { return FName; }

  virtual void Initialize() = 0;
  // Append the provider's formats, predefined references, transformations.
  virtual void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) = 0;
  virtual void LoadCoordinateReferences(TCoordinateReferenceList& aReferences) = 0;
  virtual void LoadCoordinateTransformations(TCoordinateTransformationList& aTransformations) = 0;
  virtual bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aCoordinateReferenceDef,
                                            TRef<TCoordinateReference>& aCoordinateReference) = 0;
  virtual bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef& aSource,
                                                 const TCoordinateReferenceDef& aTarget,
                                                 TRef<TCoordinateTransformation>& aCoordinateTransformation) = 0;
  // The text of the last failure.
  virtual std::string GetLastError() = 0;
  // Base: the record cleared with the message "Not supported"; False.
  virtual bool TryGetGeofileInfo(const std::string& aFileName, TGeoFileInfo& aGeoInfo);
  // Base: a cleared def; False.
  virtual bool TryExportCoordinateReferenceTo(TCoordinateReference* aCoordinateReference, const std::string& aFormat,
                                              TCoordinateReferenceDef& aCoordinateReferenceDef);

  // TryCreateCoordinateTransformation, raising through RaiseLastError when it fails.
  TRef<TCoordinateTransformation> CreateCoordinateTransformation(const TCoordinateReferenceDef& aSource,
                                                                 const TCoordinateReferenceDef& aTarget);
  // Raises ECoordinateSystemError with GetLastError; a failure that left no text raises a general
  // message instead of passing for success.
  [[noreturn]] void RaiseLastError();

private:
  std::string FName;
};

// Providers in order; whether the list owns them is its creator's choice.
class TCoordinateSystemProviderList : public Generics::TRefObjectList<TCoordinateSystemProvider> {
public:
  explicit TCoordinateSystemProviderList(bool anOwnObjects = true) : TRefObjectList(anOwnObjects) {}

  TCoordinateSystemProvider* Add(TCoordinateSystemProvider* aProvider);
  // Append the non-nil providers in order.
  void AddRange(std::initializer_list<TCoordinateSystemProvider*> aProviders);
  void AddRange(const TCoordinateSystemProviderList& aProviders);
  TCoordinateSystemProvider* GetItem(int32_t anIndex) const { return Items(anIndex); }

  // The first provider that is a T (or derived from it), or nil.
  template <class T> T* FindByClass() const {
    for (int32_t i = 0; i < Count(); ++i)
      if (T* provider = dynamic_cast<T*>(Items(i))) return provider;
    return nullptr;
  }
};
