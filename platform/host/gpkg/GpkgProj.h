#pragma once
// PROJ's functions for the store's coordinate systems, from the library loaded on first use: the host
// program links no PROJ, whose thirty-odd libraries the system's loader would otherwise map and link at every
// start, before the program's first code runs (an empty program linking the host's libraries started in
// 33 ms without PROJ, in 59 ms with it).

#include <proj.h>
#include <proj_experimental.h>

#define QEL_GPKG_PROJ_FUNCTIONS(F)                                                                              \
  F(proj_alter_name) F(proj_as_wkt) F(proj_context_create) F(proj_context_destroy) F(proj_create)              \
  F(proj_create_from_database) F(proj_create_from_wkt) F(proj_crs_create_bound_crs) F(proj_crs_get_coordoperation) \
  F(proj_destroy) F(proj_get_id_auth_name) F(proj_get_id_code) F(proj_get_name) F(proj_get_source_crs)          \
  F(proj_get_target_crs) F(proj_get_type) F(proj_identify) F(proj_int_list_destroy) F(proj_is_crs)               \
  F(proj_is_equivalent_to_with_ctx) F(proj_list_destroy) F(proj_list_get) F(proj_list_get_count) F(proj_log_func)

// The functions, each as PROJ declares it.
struct TGpkgProj {
#define QEL_GPKG_PROJ_MEMBER(aName) decltype(&::aName) aName = nullptr;
  QEL_GPKG_PROJ_FUNCTIONS(QEL_GPKG_PROJ_MEMBER)
#undef QEL_GPKG_PROJ_MEMBER
};

// PROJ, loaded once for the process; nil when the library or one of its functions cannot be found.
const TGpkgProj* GpkgProj();
