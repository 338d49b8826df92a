# The parameter mapping reader, sourced by run-briefly.sh ($seconds, $build,
# $here). Seeds: our plug-in's generated file and the unit tests' cases, each
# after its count byte (parameters / 8: "`" is 768, \001 is 8).
mapping_seeds="$build/mapping-seeds"
mkdir -p "$mapping_seeds" "$build/mapping-corpus"
"$build/MappingSeeds" "$build/mapping-generated.txt"
{ printf '`'; cat "$build/mapping-generated.txt"; } >"$mapping_seeds/generated"

mapping_seed() { # NAME TEXT (printf escapes)
    { printf '\001'; printf '%b' "$2"; } >"$mapping_seeds/$1"
}
h='identifier\tname\tminimum\tmaximum\tvalues\tunit\tdefault\n'
mapping_seed forms "$h"'0\tVolume\t0\t100\t=\t%\t80\n3+\tMode\t0\t2\tSaw|Square|Noise\t-\t0\n1\tBypass\t0\t1\tb\t-\t0\n2\tCutoff\t20\t20000\t?\tHz\t1000\n4\tSteps\t0\t8\ti\t-\t0\n5\tGaps\t0\t3\t  a||b|\t-\t0\n'
mapping_seed dropped "$h"'1\tA\t0\t1\t=\t-\t0\n1\tAgain\t0\t1\t=\t-\t0\n2\tA\t0\t1\t=\t-\t1.5\n3\tA\t1\t1\t=\t-\t1\n-1\tA\t0\t1\t=\t-\t0\n8\tA\t0\t1\t=\t-\t0\n4 A 0 1 = - 0\n5\tA\t-inf\tnan\t=\t-\t0\n6\tA\t0\t1\t   \t-\t0\n'
mapping_seed numbers "$h"'0\tA\t1e2\t-.5\t=\t-\t+7\n1\tA\t0x1p3\t0X.8P-1\t=\t-\t0x1.8\n2\tA\t1e\t1E+\t=\t-\t0x1p\n3\tA\t0x.\t1\t=\t-\t0\n4\tA\tinfin\t1\t=\t-\t0\n5\tA\t 0\t1 \t=\t-\t0\n'
mapping_seed endings 'heading\r0\tA\t0\t1\t=\t-\t0\r\n1\tB\t0\t1\t=\t-\t0\r; comment\n   ;x\n\n2\tC\t0\t1\t=\t-\t0'
mapping_seed heading '0\tVolume\t0\t100\t=\t%\t80\n1\tB\t0\t1\tb\t-\t0\n'
{ printf '\001%b' "$h"; head -c 3000 /dev/zero | tr '\0' 0; printf '\t1\t=\t-\t0\n1\tB\t0\t1\t=\t-\t0\n'; } >"$mapping_seeds/long"
{ printf '\377%b' "$h"; for ((i = 0; i < 1025; i++)); do printf '%d\tP\t0\t1\t=\t-\t0\n' "$i"; done; } >"$mapping_seeds/limit"

"$build/MappingFuzz" \
  -max_total_time="$seconds" -max_len=65536 -timeout=60 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/mapping-" \
  "$build/mapping-corpus" "$mapping_seeds"
