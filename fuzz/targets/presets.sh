# The wrapper's preset readers, sourced by run-briefly.sh ($seconds, $build,
# $here). Seeds: the stub plug-in's own FXP and FXB data in each of its set-ups,
# a ClassInfo dictionary and a factory list, as the fuzzers write them.
presets_seeds="$build/presets-seeds"
mkdir -p "$presets_seeds/fxp" "$presets_seeds/dictionary" "$build/fxpfxb-corpus" "$build/dictionary-corpus"
PRESETS_FUZZ_SEEDS="$presets_seeds/fxp" "$build/FxpFxbFuzz"
PRESETS_FUZZ_SEEDS="$presets_seeds/dictionary" \
  "$build/PresetDictionaryFuzz.component/Contents/x86_64-linux/PresetDictionaryFuzz"

# The readers allocate no more than the data holds: a tight bound catches a
# trusted count or size.
"$build/FxpFxbFuzz" \
  -max_total_time="$seconds" -max_len=16384 -timeout=60 \
  -rss_limit_mb=4096 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$build/fxpfxb-" \
  "$build/fxpfxb-corpus" "$presets_seeds/fxp"

# Each factory-list input opens a component: fewer runs, the same bound.
"$build/PresetDictionaryFuzz.component/Contents/x86_64-linux/PresetDictionaryFuzz" \
  -max_total_time="$seconds" -max_len=16384 -timeout=60 \
  -rss_limit_mb=4096 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$build/dictionary-" \
  "$build/dictionary-corpus" "$presets_seeds/dictionary"
