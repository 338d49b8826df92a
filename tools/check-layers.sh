#!/usr/bin/env bash
# Fails when a product folder includes a folder above it.
#   tools/check-layers.sh [ROOT]    ROOT defaults to the repository root
# Only quoted includes count; a name whose first folder is not one of the
# layers below (a bare "Recipes.h", a generated .inc) is left alone.
set -euo pipefail

# folder: the other folders it may include (its own is always allowed).
# A folder that does not exist is skipped.
LAYERS='
vst2:
cf:
vstgui:     vst2
sources:
engine:     sources
core:       engine sources cf vst2
host:       core engine sources cf vst2 vstgui
editor:     host core engine sources cf vst2 vstgui
auwrapper:  cf vst2 au
au:
'

root=${1:-"$(dirname "$0")/.."}
if ! cd -- "$root" 2>/dev/null; then
    echo "check-layers: no such folder: $root" >&2
    exit 2
fi

folders=()
while IFS=: read -r folder _; do
    [ -n "$folder" ] && [ -d "$folder" ] && folders+=("./$folder")
done <<<"$LAYERS"

if [ ${#folders[@]} -eq 0 ]; then
    echo "layers: 0 files checked, 0 upward includes"
    exit 0
fi

# Paths start with ./ so that awk never takes a name containing '=' for an
# assignment; xargs may start several awks, so each prints its own tally.
# shellcheck disable=SC2016 # the awk program is meant to be literal
find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) -print0 |
    LC_ALL=C sort -z |
    LAYERS="$LAYERS" xargs -0 -r awk '
        BEGIN {
            n = split(ENVIRON["LAYERS"], rows, "\n")
            for (i = 1; i <= n; i++) {
                if (rows[i] !~ /:/) continue
                name = rows[i]; sub(/:.*/, "", name); gsub(/[ \t]/, "", name)
                uses = rows[i]; sub(/^[^:]*:/, "", uses)
                known[name] = 1
                allowed[name, name] = 1
                m = split(uses, u, /[ \t]+/)
                list = name
                for (j = 1; j <= m; j++) if (u[j] != "") { allowed[name, u[j]] = 1; list = list ", " u[j] }
                may[name] = list
            }
        }
        FNR == 1 {
            files++
            path = FILENAME; sub(/^\.\//, "", path)
            layer = path; sub(/\/.*/, "", layer)
            dir = path; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            inc = $0
            sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", inc)
            if (!sub(/".*/, "", inc)) next
            target = resolve(inc)
            if (target == "") next
            top = target; sub(/\/.*/, "", top)
            if (top == target || !(top in known) || ((layer, top) in allowed)) next
            printf "%s:%d: %s may not include \"%s\" (%s sits below %s; it may include only %s)\n", \
                path, FNR, layer, inc, layer, top, may[layer]
            bad++
        }
        # "./x" and "../x" are taken from the including file, so they cannot
        # slip past the check; a name climbing out of ROOT is not ours.
        function resolve(name,    parts, k, np, out, o, r) {
            if (name !~ /^\.\.?\//) return name
            o = 0
            if (dir != "") o = split(dir, out, "/")
            np = split(name, parts, "/")
            for (k = 1; k <= np; k++) {
                if (parts[k] == "." || parts[k] == "") continue
                if (parts[k] == "..") { if (o == 0) return ""; o--; continue }
                out[++o] = parts[k]
            }
            r = ""
            for (k = 1; k <= o; k++) r = r (k > 1 ? "/" : "") out[k]
            return r
        }
        END { printf "#tally %d %d\n", files, bad }
    ' |
    awk '
        /^#tally / { files += $2; bad += $3; next }
        { print }
        END {
            printf "layers: %d files checked, %d upward include%s\n", files, bad, (bad == 1 ? "" : "s")
            exit (bad > 0)
        }
    '
