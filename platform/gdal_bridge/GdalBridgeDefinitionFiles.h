#pragma once
// The files a coordinate-system definition makes PROJ open: init files and grids named in a PROJ string,
// the grids of WKT's PROJ extensions and parameter files. A bare name is looked up in PROJ's own data
// folders; a name with a folder part is opened as given, whatever it is (a pipe, a device, a file of
// another user), and is what the bridge refuses.

#include <string>
#include <string_view>

namespace KorvanGdal {

// The first parameter of a PROJ string that names a file by its path ("init=/tmp/x:1"); empty when
// none does.
std::string PathNamedInProjString(std::string_view aText);

// The first part of a WKT definition that names a file by its path: a PROJ string of an EXTENSION
// as above, the grid list of EXTENSION["PROJ4_GRIDS", ...] or the file of a PARAMETERFILE; empty when
// none does.
std::string PathNamedInWkt(std::string_view aText);

// Why a definition in aFormat ("PROJ4" or "WKT" in any case; the other formats name no file) may not go to
// PROJ: it names a file by its path. Empty when it names none. Every definition the bridge or the stand-in
// host hands to PROJ is checked here.
std::string DefinitionFileRefusal(std::string_view aFormat, std::string_view aText);

} // namespace KorvanGdal
