#!/usr/bin/env bash
# Runs tools/check-layers.sh on small made-up trees: a clean one must pass,
# each upward include must be named by file and line.
set -uo pipefail

check=$(cd "$(dirname "$0")" && pwd)/check-layers.sh
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT

passed=0
failed=0
out=""
rc=0

# put FILE LINE...: writes one line per argument, making folders as needed.
put() {
    local file=$tmp/$1
    shift
    mkdir -p -- "$(dirname -- "$file")"
    printf '%s\n' "$@" >"$file"
}

run() {
    out=$("$check" "$tmp" 2>&1)
    rc=$?
}

ok() {
    passed=$((passed + 1))
}

fail() {
    failed=$((failed + 1))
    echo "FAIL: $1"
    printf '%s\n' "$out" | sed 's/^/    /'
}

expect_pass() {
    if [ "$rc" -eq 0 ] && grep -q ', 0 upward includes$' <<<"$out"; then ok; else fail "$1"; fi
}

expect_fail() {
    if [ "$rc" -ne 0 ]; then ok; else fail "$1"; fi
}

# expect_line TEXT WHAT: the output has a line starting with TEXT.
expect_line() {
    if printf '%s\n' "$out" | awk -v t="$1" 'index($0, t) == 1 { f = 1 } END { exit !f }'; then
        ok
    else
        fail "$2"
    fi
}

expect_no() {
    if grep -qF -- "$1" <<<"$out"; then fail "$2"; else ok; fi
}

# A tree that keeps to its layers, with includes the check must leave alone:
# angle brackets, a bare generated table, a name outside the known folders.
put engine/A.h '#pragma once' '#include "sources/B.h"' '#include <vector>' '#include "BuiltinTables.inc"'
put sources/B.h '#pragma once' '#include "sources/C.h"' '#include "Recipes.h"'
put sources/C.h '#pragma once'
put core/C.cpp '#include "core/C.h"' '#include "engine/A.h"' '#include "tools/render/Render.h"'
put core/C.h '#pragma once' '#include <editor/NotOurs.h>'
put auwrapper/W.cpp '#include "cf/Bundle.h"' '#include "au/Platform.h"'
run
expect_pass "clean tree passes"
expect_line "layers: 6 files checked, 0 upward includes" "summary counts every file"

# A commented-out include is not an include.
put engine/A.h '#pragma once' '#include "sources/B.h"' '// #include "core/C.h"' '    //#include "editor/E.h"'
run
expect_pass "commented-out includes are ignored"

# Upward includes: the engine from sources, the editor from core.
put sources/B.h '#pragma once' '#include "sources/C.h"' '#include "engine/A.h"'
put core/C.cpp '#include "core/C.h"' '#include "engine/A.h"' '' '  #  include "editor/E.h"'
run
expect_fail "upward includes fail"
expect_line 'sources/B.h:3: ' "sources/B.h line 3 is named"
expect_line 'sources/B.h:3: sources may not include "engine/A.h"' "the sources include names what it includes"
expect_line 'core/C.cpp:4: core may not include "editor/E.h"' "the core include is named with its line"
expect_line "layers: 6 files checked, 2 upward includes" "summary counts both"
expect_no 'core/C.cpp:2:' "an allowed include is not reported"

# Names with spaces, a name with '=', a relative climb out of core, and a
# Windows line ending.
put sources/B.h '#pragma once'
put core/C.cpp '#include "core/C.h"'
put 'core/sub dir/x y.cpp' '#include "engine/A.h"' '#include "host/H h.h"'
put 'core/a=b.cpp' '#include "../editor/E.h"'
printf '#include "core/C.h"\r\n' >"$tmp/engine/D.cpp"
run
expect_fail "upward includes in odd names fail"
expect_line 'core/sub dir/x y.cpp:2: core may not include "host/H h.h"' "a path with spaces is named whole"
expect_line 'core/a=b.cpp:1: core may not include "../editor/E.h"' "a relative climb is followed"
expect_line 'engine/D.cpp:1: engine may not include "core/C.h"' "a CRLF line is read"
expect_line "layers: 9 files checked, 3 upward includes" "summary after odd names"

# The toolkit's subfolder belongs to the toolkit.
rm -f -- "$tmp/core/sub dir/x y.cpp" "$tmp/core/a=b.cpp" "$tmp/engine/D.cpp"
put vstgui/x11/F.cpp '#include "vstgui/x11/F.h"' '#include "vst2/Vst2.h"' '#include "host/H.h"'
run
expect_line 'vstgui/x11/F.cpp:3: vstgui may not include "host/H.h"' "vstgui/x11 is checked as vstgui"
expect_no 'vstgui/x11/F.cpp:2:' "vstgui may include vst2"

# No product folder at all is not an error.
empty=$tmp/empty
mkdir -p "$empty"
out=$("$check" "$empty" 2>&1)
rc=$?
expect_pass "an empty root passes"

echo "layer check self-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
