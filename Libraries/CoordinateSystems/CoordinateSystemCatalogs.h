#pragma once
// The coordinate-system catalog: the formats and predefined references of all providers, the predefined
// transformation definitions, and the decision how a transformation between two systems is made.

#include <initializer_list>
#include <string>
#include <unordered_map>

#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.Configurators.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "Libraries/QelLib/foundation/Logs.h"
#include "Libraries/QelLib/foundation/SimpleHash.h"

// Keeps transformations by the pair of defs they were made for. This base keeps nothing.
class TCoordinateSystemTransformationCache : public TRefObject {
public:
  virtual void AddOrReplace(const TCoordinateReferenceDef& /*aSource*/, const TCoordinateReferenceDef& /*aTarget*/,
                            TCoordinateTransformation* /*aTransformer*/) {}
  virtual bool TryGet(const TCoordinateReferenceDef& /*aSource*/, const TCoordinateReferenceDef& /*aTarget*/,
                      TRef<TCoordinateTransformation>& /*aTransformer*/) {
    return false;
  }
  // Forgets everything (the catalog's providers are being re-initialised).
  virtual void Clear() {}
};

// Holds the transformations handed to it that keep nothing from one point to the next, keyed by the whole
// of both defs (caption, type, format, parameters, axis swap and box), so that a repeated request does not
// have the provider build it again: a bridge transformation is handed out again, a chain (which its holder
// may add to) as a new chain over the same items. A transformation that keeps something (a zoned one
// remembers the zone of its last point) is not kept: every request gets a new one, remembering nothing.
// (The catalog benchmark: a request takes 2 us for a chain, 10 for a zoned system of one zone, against 7 ms
// of the bridge building a transformation.)
class TCoordinateSystemPairTransformationCache : public TCoordinateSystemTransformationCache {
public:
  void AddOrReplace(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                    TCoordinateTransformation* aTransformer) override;
  bool TryGet(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
              TRef<TCoordinateTransformation>& aTransformer) override;
  void Clear() override { FItems.clear(); }
  size_t Count() const { return FItems.size(); }

  static std::string KeyOf(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget);

private:
  std::unordered_map<std::string, TRef<TCoordinateTransformation>> FItems;
};

// The one object through which the system works with coordinate systems. Not counted: its owner
// creates and frees it.
class TCoordinateSystemCatalog {
public:
  // The non-nil providers in order (they are held, not owned).
  explicit TCoordinateSystemCatalog(std::initializer_list<TCoordinateSystemProvider*> aProviders,
                                    ILogger* aLogger = nullptr);
  // No providers; aConfigurator (non-nil) supplies the lists.
  explicit TCoordinateSystemCatalog(TCoordinateSystemConfigurator* aConfigurator, ILogger* aLogger = nullptr);
  ~TCoordinateSystemCatalog();
  TCoordinateSystemCatalog(const TCoordinateSystemCatalog&) = delete;
  TCoordinateSystemCatalog& operator=(const TCoordinateSystemCatalog&) = delete;

  // Finalize, then the built-in zoned provider (added once), every provider's formats and references,
  // and the lists. An exception of a provider (or of reading a list file) leaves at once and reaches the
  // caller; what was taken in before it stays (a provider's formats are taken in before its references
  // are loaded).
  void Initialize();
  // Empties formats, references, definitions, the dictionary and the cache; providers stay.
  void Finalize();

  // Identity, axis exchange, the cache, the definitions by caption, then the providers. On success
  // aTransformer carries one reference for the caller. Never raises.
  TFunctionResult TryCreateTransformation(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                                          TRef<TCoordinateTransformation>& aTransformer);
  TFunctionResult TryCreateTransformation(TCoordinateReference* aSource, TCoordinateReference* aTarget,
                                          TRef<TCoordinateTransformation>& aTransformer);
  // Raises ECoordinateSystemError when the def's provider cannot make a reference of it.
  void TestCoordinateSystem(const TCoordinateReferenceDef& aDef);
  void TestCoordinateSystem(std::string_view aFormat, std::string_view aParameters);
  // The def exported to aFormat by the first provider that can; False when none can.
  bool TryExportCoordinateReferenceTo(const TCoordinateReferenceDef& aDef, const std::string& aFormat,
                                      TCoordinateReferenceDef& aResultDef);
  bool TryExportCoordinateReferenceTo(TCoordinateReference* aReference, const std::string& aFormat,
                                      TCoordinateReferenceDef& aResultDef);

  // The provider that supplied the def's format, or nil.
  TCoordinateSystemProvider* ProviderOf(const TCoordinateReferenceDef& aDef);

  const TCoordinateSystemProviderList& Providers() const { return FProviders; }
  TCoordinateSystemProvider* CompositeProvider() const { return FCompositeProvider; }
  const TCoordinateReferenceFormatList& SupportedFormats() const { return FCoordinateFormats; }
  const TCoordinateReferenceList& PredefinedCoordinateReferences() const { return FCoordinateReferences; }
  const TCoordinateTransformationDefList& TransformationDefs() const { return FCoordinateTransformationDefs; }
  TCoordinateSystemConfigurator* Configurator() const { return FConfigurator.Get(); }
  // Replaces the configurator (non-nil) used by the next Initialize.
  void SetConfigurator(TCoordinateSystemConfigurator* aConfigurator);
  TCoordinateSystemTransformationCache* TransformationCache() const { return FTransformationCache.Get(); }
  // Replaces the cache (non-nil); the base class keeps nothing, so every request builds anew.
  void SetTransformationCache(TCoordinateSystemTransformationCache* aCache);

private:
  void InitializeProvider(TCoordinateSystemProvider* aProvider);

  TRef<ILogger> FLogger;
  TCoordinateSystemProviderList FProviders{false};
  TCoordinateSystemProvider* FCompositeProvider = nullptr;
  TCoordinateReferenceFormatList FCoordinateFormats{true};
  TCoordinateReferenceList FCoordinateReferences{true};
  TCoordinateTransformationDefList FCoordinateTransformationDefs{false};
  TRef<TCoordinateSystemConfigurator> FConfigurator;
  TRef<TCoordinateSystemTransformationCache> FTransformationCache;
  TRef<TPointerToPointerHash> FObjectProviderDictionary;
};
