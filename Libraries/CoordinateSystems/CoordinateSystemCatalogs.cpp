/*
 * Gathers formats, references and configured transformation definitions from providers and a
 * configurator, and remembers which provider supplied each object. It then creates transformations
 * between two system definitions. Creation tries identity, axis exchange, the cache and the
 * configured definitions, then a provider: the one both systems share, or the composite provider
 * when they differ, with axis swaps wrapped around it. The cache keys each pair by a string built
 * from both definitions and keeps only transformations that hold no state. Initialize has to run
 * before any lookups, because it fills the lists and the object-to-provider map.
 */
#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"

#include <cstring>

#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"
#include "Libraries/CoordinateSystems/DLLCoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/KorvanCoordinateSystems.h"

namespace {

constexpr const char* kCreateErrorMessage = "Ошибка создания преобразования СК из \"%s\" в \"%s\".\r\nОшибка: %s";

// Length-prefixed fields, so no text can pass for a field boundary.
void AppendField(std::string& aKey, std::string_view aValue) {
  // "abc" becomes "3:abc"; without the length, caption "a" with format "bc" and caption "ab" with
  // format "c" would give the same key.
  aKey += std::to_string(aValue.size());
  aKey += ':';
  aKey += aValue;
}

void AppendDef(std::string& aKey, const TCoordinateReferenceDef& aDef) {
  AppendField(aKey, aDef.FCaption);
  AppendField(aKey, aDef.FFormat);
  AppendField(aKey, aDef.FParameters);
  // The type becomes one character, '0' plus its value.
  aKey += static_cast<char>('0' + aDef.FCSType);
  aKey += aDef.FSwitchXY ? '1' : '0';
  aKey += aDef.FBoundingBoxValid ? '1' : '0';
  if (aDef.FBoundingBoxValid) {
    const double box[4] = {aDef.FBoundingBox.P1.X, aDef.FBoundingBox.P1.Y, aDef.FBoundingBox.P2.X,
                           aDef.FBoundingBox.P2.Y};
    // The four doubles are appended as raw bytes, so keys match only for bit-identical boxes; an
    // invalid box adds nothing beyond its '0' flag.
    aKey.append(reinterpret_cast<const char*>(box), sizeof(box));
  }
}

// Whether one object of the transformation can serve every request: it keeps nothing from one point to
// the next. Only the kinds known to hold nothing are so.
bool HoldsNoState(TCoordinateTransformation* aTransformation) {
  if (dynamic_cast<TDllProviderCoordinateTransformation*>(aTransformation) ||
      dynamic_cast<TIdenticalCoordinateTransformer*>(aTransformation) ||
      dynamic_cast<TInverseXYCoordinateTransformer*>(aTransformation) ||
      dynamic_cast<TAffineCoordinateSystemTransformer*>(aTransformation))
    return true;
  // A composite holds no state only when every step, checked recursively, holds none; any other
  // kind counts as holding state.
  const auto* chain = dynamic_cast<TCompositeCoordinateTransformer*>(aTransformation);
  if (!chain) return false;
  for (TCoordinateTransformation* item : chain->Transformations())
    if (!HoldsNoState(item)) return false;
  return true;
}

} // namespace

// ---- TCoordinateSystemPairTransformationCache ----

std::string TCoordinateSystemPairTransformationCache::KeyOf(const TCoordinateReferenceDef& aSource,
                                                            const TCoordinateReferenceDef& aTarget) {
  std::string key;
  AppendDef(key, aSource);
  AppendDef(key, aTarget);
  return key;
}

void TCoordinateSystemPairTransformationCache::AddOrReplace(const TCoordinateReferenceDef& aSource,
                                                            const TCoordinateReferenceDef& aTarget,
                                                            TCoordinateTransformation* aTransformer) {
  // A null transformation changes nothing in the cache.
  if (!aTransformer) return;
  // A stateful transformation is not stored, and it also removes any earlier entry for the pair,
  // so the next request builds a fresh object.
  if (HoldsNoState(aTransformer))
    FItems[KeyOf(aSource, aTarget)] = aTransformer;
  else
    FItems.erase(KeyOf(aSource, aTarget));
}

bool TCoordinateSystemPairTransformationCache::TryGet(const TCoordinateReferenceDef& aSource,
                                                      const TCoordinateReferenceDef& aTarget,
                                                      TRef<TCoordinateTransformation>& aTransformer) {
  const auto item = FItems.find(KeyOf(aSource, aTarget));
  if (item == FItems.end()) return false;
  const auto* chain = dynamic_cast<TCompositeCoordinateTransformer*>(item->second.Get());
  if (!chain) {
    aTransformer = item->second;
    return true;
  }
  // A cached composite is never handed out itself: each request gets a new one built with the same
  // source, target and steps, in the same order.
  TRef<TCompositeCoordinateTransformer> copy =
      MakeRef<TCompositeCoordinateTransformer>(chain->Source(), chain->Target());
  for (TCoordinateTransformation* transformation : chain->Transformations()) copy->AddTransformation(transformation);
  aTransformer = copy.Get();
  return true;
}

// ---- TCoordinateSystemCatalog ----

TCoordinateSystemCatalog::TCoordinateSystemCatalog(std::initializer_list<TCoordinateSystemProvider*> aProviders,
                                                   ILogger* aLogger)
    : FLogger(TLog::EnsureNotNull(aLogger)),
      FConfigurator(MakeRef<TCoordinateSystemConfigurator>()),
      FTransformationCache(MakeRef<TCoordinateSystemPairTransformationCache>()),
      FObjectProviderDictionary(MakeRef<TPointerToPointerHash>(1024, 75)) {
  // Providers keep the order given, and Initialize walks them in that order.
  FProviders.AddRange(aProviders);
}

TCoordinateSystemCatalog::TCoordinateSystemCatalog(TCoordinateSystemConfigurator* aConfigurator, ILogger* aLogger)
    : TCoordinateSystemCatalog({}, aLogger) {
  // The delegated constructor starts with no providers and a default configurator, which this call
  // replaces.
  SetConfigurator(aConfigurator);
}

TCoordinateSystemCatalog::~TCoordinateSystemCatalog() {
  Finalize();
}

void TCoordinateSystemCatalog::SetConfigurator(TCoordinateSystemConfigurator* aConfigurator) {
  // Named by the unit's path and line: the text logs and users know this check by.
  if (!aConfigurator) AssertFailed("", "Libraries\\CoordinateSystems\\CoordinateSystemCatalogs", 128);
  FConfigurator = aConfigurator;
}

void TCoordinateSystemCatalog::SetTransformationCache(TCoordinateSystemTransformationCache* aCache) {
  QEL_ASSERT(aCache, "A catalog needs a transformation cache");
  FTransformationCache = aCache;
}

void TCoordinateSystemCatalog::Finalize() {
  // The cache is cleared along with the lists, so transformations built during an earlier
  // Initialize are not reused.
  FTransformationCache->Clear();
  FObjectProviderDictionary->Clear();
  FCoordinateFormats.Clear();
  FCoordinateReferences.Clear();
  FCoordinateTransformationDefs.Clear();
}

void TCoordinateSystemCatalog::InitializeProvider(TCoordinateSystemProvider* aProvider) {
  // Formats, then references, each collected apart and then taken in; an exception goes on to the
  // caller of Initialize, and what was taken in before it stays.
  aProvider->Initialize();
  TCoordinateReferenceFormatList formats(false);
  aProvider->LoadCoordinateReferenceFormats(formats);
  for (TCoordinateReferenceFormat* format : formats) {
    FCoordinateFormats.Add(format);
    // Ensure maps each format to the provider that loaded it; ProviderOf depends on this map.
    FObjectProviderDictionary->Ensure(format, aProvider);
  }
  TCoordinateReferenceList references(false);
  aProvider->LoadCoordinateReferences(references);
  for (TCoordinateReference* reference : references) {
    FCoordinateReferences.Add(reference);
    FObjectProviderDictionary->Ensure(reference, aProvider);
  }
}

void TCoordinateSystemCatalog::Initialize() {
  // Finalize runs first, so a second Initialize starts from empty lists instead of adding to them.
  Finalize();
  // The first provider of that class, if any, becomes the composite provider; otherwise one is
  // created for this catalog and appended, so it is initialized with the others.
  FCompositeProvider = FProviders.FindByClass<TKorvanCoordinateSystemProvider>();
  if (!FCompositeProvider) {
    TRef<TKorvanCoordinateSystemProvider> provider = MakeRef<TKorvanCoordinateSystemProvider>(this);
    FProviders.Add(provider.Get());
    FCompositeProvider = provider.Get();
  }
  for (TCoordinateSystemProvider* provider : FProviders) InitializeProvider(provider);
  FConfigurator->LoadCoordinateReferences(FCoordinateReferences);
  FConfigurator->LoadCoordinateTransformationDefs(FCoordinateTransformationDefs);
  // Duplicates are removed only after the configurator's references are added, so repeats between
  // providers and configuration are removed too.
  FCoordinateReferences.RemoveDuplicates();
}

TCoordinateSystemProvider* TCoordinateSystemCatalog::ProviderOf(const TCoordinateReferenceDef& aDef) {
  // The provider is found through the def's format name; an unknown format gives null.
  TCoordinateReferenceFormat* format = FCoordinateFormats.FindByName(aDef.FFormat);
  if (!format) return nullptr;
  void* provider = FObjectProviderDictionary->Find(format);
  // Named by the unit's path and line, as the check of the configurator.
  if (!provider) AssertFailed("", "Libraries\\CoordinateSystems\\CoordinateSystemCatalogs", 368);
  return static_cast<TCoordinateSystemProvider*>(provider);
}

TFunctionResult TCoordinateSystemCatalog::TryCreateTransformation(const TCoordinateReferenceDef& aSource,
                                                                  const TCoordinateReferenceDef& aTarget,
                                                                  TRef<TCoordinateTransformation>& aTransformer) {
  aTransformer = nullptr;
  try {
    // Identity and axis-exchange transformations are created afresh each time and are not cached.
    if (aSource.IsSameDatum(aTarget)) {
      aTransformer = MakeRef<TIdenticalCoordinateTransformer>(aSource, aTarget);
      return TFunctionResult::OkResult();
    }
    if (aSource.IsSameDatumButNotEqualXY(aTarget)) {
      aTransformer = MakeRef<TInverseXYCoordinateTransformer>(aSource, aTarget);
      return TFunctionResult::OkResult();
    }
    // Configured definitions return before AddOrReplace, so this method caches only provider-made
    // transformations.
    if (FTransformationCache->TryGet(aSource, aTarget, aTransformer)) return TFunctionResult::OkResult();
    if (FCoordinateTransformationDefs.TryCreateTransformation(aSource, aTarget, aTransformer).Success() &&
        aTransformer)
      return TFunctionResult::OkResult();
    // Cleared so that whatever the configured definitions left behind is not returned by a later
    // failure.
    aTransformer = nullptr;

    if (!FCoordinateFormats.FindByName(aSource.FFormat))
      return TFunctionResult::ErrorResultFmt("Неподдерживаемый формат системы координат: %s", {aSource.ToString()});
    if (!FCoordinateFormats.FindByName(aTarget.FFormat))
      return TFunctionResult::ErrorResultFmt("Неподдерживаемый формат системы координат: %s", {aTarget.ToString()});

    TCoordinateSystemProvider* provider = ProviderOf(aSource);
    TCoordinateSystemProvider* targetProvider = ProviderOf(aTarget);
    if (!provider || !targetProvider)
      return TFunctionResult::ErrorResultFmt(kCreateErrorMessage, {aSource.ToDebugString(), aTarget.ToDebugString(),
                                                                   "Не верно заданные параметры системы координат"});
    // Systems from different providers go through the composite provider.
    if (provider != targetProvider) provider = FCompositeProvider;

    TRef<TCoordinateTransformation> transformation;
    if (!provider->TryCreateCoordinateTransformation(aSource, aTarget, transformation) || !transformation)
      return TFunctionResult::ErrorResultFmt(kCreateErrorMessage,
                                             {aSource.ToDebugString(), aTarget.ToDebugString(),
                                              "Преобразование не поддерживается или не существует"});
    // The chain runs in this order: the source axes swapped back, the provider's transformation,
    // then the target's axes swapped. For example, swapping only aTarget gives a chain of two
    // steps.
    if (aSource.FSwitchXY || aTarget.FSwitchXY) {
      TRef<TCompositeCoordinateTransformer> chain = MakeRef<TCompositeCoordinateTransformer>(aSource, aTarget);
      if (aSource.FSwitchXY)
        chain->AddTransformation(
            MakeRef<TInverseXYCoordinateTransformer>(aSource, aSource.InverseXYCoordinateReferenceDef()).Get());
      chain->AddTransformation(transformation.Get());
      if (aTarget.FSwitchXY)
        chain->AddTransformation(
            MakeRef<TInverseXYCoordinateTransformer>(aTarget.InverseXYCoordinateReferenceDef(), aTarget).Get());
      transformation = chain.Get();
    }
    // The transformation is cached under the defs as given, swap flags included, so swapped and
    // unswapped requests get separate entries.
    FTransformationCache->AddOrReplace(aSource, aTarget, transformation.Get());
    aTransformer = transformation;
    return TFunctionResult::OkResult();
  } catch (const std::exception& e) {
    aTransformer = nullptr;
    return TFunctionResult::ErrorResultFmt(kCreateErrorMessage,
                                           {aSource.ToDebugString(), aTarget.ToDebugString(), TLog::ExceptionMessage(e)});
  }
}

TFunctionResult TCoordinateSystemCatalog::TryCreateTransformation(TCoordinateReference* aSource,
                                                                  TCoordinateReference* aTarget,
                                                                  TRef<TCoordinateTransformation>& aTransformer) {
  const TCoordinateReferenceDef empty;
  // A null reference is passed on as a default-constructed def.
  return TryCreateTransformation(aSource ? aSource->Def() : empty, aTarget ? aTarget->Def() : empty, aTransformer);
}

void TCoordinateSystemCatalog::TestCoordinateSystem(const TCoordinateReferenceDef& aDef) {
  // The checks run in order: a format must be given, it must be known to a provider, and that
  // provider must build a reference from the def. The first check that fails throws
  // ECoordinateSystemError.
  if (aDef.FFormat.empty())
    throw ECoordinateSystemError("Параметры системы координат заданы неверно. Не задан формат описанния СК");
  TCoordinateSystemProvider* provider = ProviderOf(aDef);
  if (!provider)
    throw ECoordinateSystemError(
        Format("Параметры системы координат заданы неверно. Не известный формат: %s", {aDef.FFormat}));
  TRef<TCoordinateReference> reference;
  if (!provider->TryCreateCoordinateReference(aDef, reference))
    throw ECoordinateSystemError(
        Format("Координатная система заданная следующими параметрами \"%s\" не поддерживается.\r\nОшибка: %s",
               {aDef.ToDebugString(), provider->GetLastError()}));
}

void TCoordinateSystemCatalog::TestCoordinateSystem(std::string_view aFormat, std::string_view aParameters) {
  TestCoordinateSystem(CoordinateReferenceDefFromDatum(aFormat, aParameters));
}

bool TCoordinateSystemCatalog::TryExportCoordinateReferenceTo(const TCoordinateReferenceDef& aDef,
                                                              const std::string& aFormat,
                                                              TCoordinateReferenceDef& aResultDef) {
  // Providers are tried in order. One that cannot build a reference from the def is skipped, and
  // the first successful export wins.
  for (TCoordinateSystemProvider* provider : FProviders) {
    TRef<TCoordinateReference> reference;
    if (!provider->TryCreateCoordinateReference(aDef, reference) || !reference) continue;
    if (provider->TryExportCoordinateReferenceTo(reference.Get(), aFormat, aResultDef)) return true;
  }
  return false;
}

bool TCoordinateSystemCatalog::TryExportCoordinateReferenceTo(TCoordinateReference* aReference,
                                                              const std::string& aFormat,
                                                              TCoordinateReferenceDef& aResultDef) {
  // A null reference gives false without searching.
  return aReference && TryExportCoordinateReferenceTo(aReference->Def(), aFormat, aResultDef);
}
