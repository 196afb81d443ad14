#!/usr/bin/env bash
# Fails when a source includes a header of a layer it may not use, listing every such include.
# Includes are written from the repository root, so the first folders of the path name the layer.
# A row's source is a folder or a single file; the longest matching source wins. Includes of paths
# outside the layer folders (system headers, generated files) are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# The platform stand-ins every library above the platform may use: not the host's interfaces
# (platform/korvan) and never the stand-in host (platform/host).
base="platform/rtl platform/text platform/ole platform/xml platform/zip platform/registry platform/com platform/gdal_bridge"
qellib_base="platform/rtl platform/text platform/ole platform/zip platform/registry platform/com platform/gdal_bridge"
engine="import formats Libraries/CoordinateSystems Libraries/QelLib platform/korvan $base"

# The stand-in host reads what an add-on hands it (the data texts of system objects) with readers of its
# own: it never includes QelLib. Its rooms run one way: store <- model <- gpkg, and the application
# (platform/host itself) above them all.
table="
platform/rtl         | platform/rtl
platform/text        | platform/text platform/rtl
platform/ole         | platform/ole platform/text platform/rtl
platform/xml         | platform/xml platform/text platform/rtl
platform/zip         | platform/zip platform/text platform/rtl
platform/registry    | platform/registry platform/text platform/rtl
platform/com         | platform/com platform/ole platform/text platform/rtl
platform/gdal_bridge | platform/gdal_bridge platform/ole platform/text platform/rtl
platform/korvan      | platform/korvan platform/com platform/ole platform/text platform/rtl
platform/host        | platform/host platform/korvan $base
platform/host/store  | platform/host/store platform/korvan $base
platform/host/model  | platform/host/model platform/host/store platform/korvan $base
platform/host/gpkg   | platform/host/gpkg platform/host/model platform/host/store platform/korvan $base
Libraries/QelLib     | Libraries/QelLib $qellib_base
Libraries/QelLib/geometry/Contours.Xml.cpp | Libraries/QelLib $qellib_base platform/xml
formats              | formats Libraries/QelLib $base
Libraries/CoordinateSystems | Libraries/CoordinateSystems Libraries/QelLib $base
Libraries/Controls   | Libraries/Controls Libraries/CoordinateSystems Libraries/QelLib $base
Libraries/CoordinateSystems/Dialogs | Libraries/CoordinateSystems Libraries/Controls Libraries/QelLib $base
import               | $engine
shell/grid           | shell/grid Libraries/Controls $engine
KorvanLib            | KorvanLib Libraries/CoordinateSystems Libraries/QelLib platform/korvan $base
shell/paint          | shell/paint KorvanLib Libraries/CoordinateSystems Libraries/QelLib $base
shell/dialogs        | shell/dialogs shell/paint Libraries/Controls KorvanLib $engine
shell                | shell Libraries/Controls KorvanLib $engine
apps/korvan-host     | *
bench                | *
tests                | *
"

layers="platform Libraries formats import KorvanLib shell apps bench tests"
mapfile -t files < <(find $layers  -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.inl' \) -print 2>/dev/null | sort)
[ ${#files[@]} -gt 0 ] || { echo "check-layers: no sources found" >&2; exit 1; }

grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "${files[@]}" | awk -v table="$table" -v layers="$layers" '
function prefixOf(path, prefix) { return path == prefix || index(path, prefix "/") == 1 }
BEGIN {
  n = split(table, rows, "\n")
  for (i = 1; i <= n; ++i) {
    if (rows[i] !~ /\|/) continue
    split(rows[i], parts, "|")
    source = parts[1]; gsub(/[[:space:]]+/, "", source)
    allowed[source] = parts[2]
  }
  split(layers, tops, " ")
  for (i in tops) top[tops[i]] = 1
}
{
  file = $0; sub(/:.*/, "", file)
  line = $0; sub(/^[^:]*:/, "", line); lineNo = line; sub(/:.*/, "", lineNo)
  target = line; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
  first = target; sub(/\/.*/, "", first)
  if (!(first in top) || target !~ /\//) next

  row = ""
  for (source in allowed)
    if (prefixOf(file, source) && length(source) > length(row)) row = source
  if (row == "") { printf "%s:%s: the layer table has no row for this file\n", file, lineNo; bad = 1; next }
  if (allowed[row] ~ /\*/) next
  ok = 0
  m = split(allowed[row], may, " ")
  for (i = 1; i <= m; ++i)
    if (prefixOf(target, may[i])) { ok = 1; break }
  if (!ok) { printf "%s:%s: includes \"%s\" (%s may use:%s)\n", file, lineNo, target, row, allowed[row]; bad = 1 }
}
END { exit bad }
' || { echo "check-layers: includes of a higher layer (see scripts/check-layers.sh)" >&2; exit 1; }
# Inside the stand-in host no unit (a header with its source) depends on itself through others: the units'
# includes of one another, as pairs for tsort, hold no circle.
mapfile -t hostFiles < <(printf '%s\n' "${files[@]}" | grep '^platform/host/')
if ! circles=$(grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/host/[^"]+\.h"' "${hostFiles[@]}" |
               sed -E 's#^([^:]+)\.[a-z]+:.*"([^"]+)\.h"$#\1 \2#' | awk '$1 != $2' | sort -u | tsort 2>&1 >/dev/null) ||
   [ -n "$circles" ]; then
  printf '%s\n' "$circles" >&2
  echo "check-layers: units of platform/host include each other in a circle (listed above)" >&2
  exit 1
fi
echo "check-layers: every include respects the layer table"
