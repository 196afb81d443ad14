/*
 * Loads PROJ's library once per process and fills a TGpkgProj by looking up each function in
 * QEL_GPKG_PROJ_FUNCTIONS; GpkgProj hands out that table, or null if anything is missing.
 */
#include "platform/host/gpkg/GpkgProj.h"

#include <dlfcn.h>

#include <memory>

namespace {

struct TLibraryClose {
  void operator()(void* aHandle) const { ::dlclose(aHandle); }
};

// Null when there is no library handle or any lookup fails, so callers never get a partly filled
// table.
std::unique_ptr<TGpkgProj> LoadProj(void* aLibrary) {
  if (!aLibrary) return nullptr;
  auto proj = std::make_unique<TGpkgProj>();
  bool complete = true;
#define QEL_GPKG_PROJ_RESOLVE(aName)                                                                            \
  proj->aName = reinterpret_cast<decltype(&::aName)>(::dlsym(aLibrary, #aName));                               \
  complete = complete && proj->aName;
  QEL_GPKG_PROJ_FUNCTIONS(QEL_GPKG_PROJ_RESOLVE)
#undef QEL_GPKG_PROJ_RESOLVE
  if (!complete) return nullptr;
  return proj;
}

} // namespace

const TGpkgProj* GpkgProj() {
  // The library the build was made against, by its soname; it stays loaded while the process runs.
  static const std::unique_ptr<void, TLibraryClose> library(::dlopen(QEL_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL));
  // Declared after the library, so it is destroyed before the library is closed.
  static const std::unique_ptr<TGpkgProj> proj = LoadProj(library.get());
  return proj.get();
}
