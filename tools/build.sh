#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Volantor 2 and runs one of its jobs.
#   tools/build.sh demo   render the demo song through the plug-in to volantor2-demo.wav
#   tools/build.sh test   build everything and run the tests
set -euo pipefail

mode=${1:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

case "$mode" in
demo) packages=(g++ cmake make pkg-config libsndfile1-dev libplist-dev libmad0-dev espeak-ng libcairo2-dev libx11-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-open-sans) ;;
test) packages=(g++ cmake make pkg-config libsndfile1-dev libplist-dev libmad0-dev espeak-ng lame libgtest-dev libbenchmark-dev clang libclang-rt-14-dev libcairo2-dev libx11-dev libxtst-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-open-sans xvfb xauth amsynth dpf-plugins-vst zynaddsubfx-vst) ;;
*)
    echo "usage: tools/build.sh demo|test" >&2
    exit 2
    ;;
esac

# Install only what is missing, with sudo when not root.
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$mode" = demo ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLANTOR_BUILD_TESTS=OFF -DVOLANTOR_BUILD_BENCHMARKS=OFF
    cmake --build "$build" -j "$jobs" --target Volantor2 vlt2-presets vlt2-render vlt2-demo-song
    # Through the built bundle, as a host loads it.
    "$build/tools/render/vlt2-render" -v "$build/Volantor2.vst" "$build/demo.mid" -o "$root/volantor2-demo.wav"
    # The editor's window, opened offscreen through the same record, on the
    # factory bank's three-instrument stack; then again while middle C plays,
    # its key lit and the meters moving.
    "$build/tools/render/vlt2-render" -v --screenshot "$root/volantor2-editor.png" --program 1 "$build/Volantor2.vst"
    "$build/tools/render/vlt2-render" -v --screenshot "$root/volantor2-editor-note.png" --program 1 --note 60 \
        "$build/Volantor2.vst"
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLANTOR_BUILD_TESTS=ON -DVOLANTOR_BUILD_BENCHMARKS=ON
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    # The threads' stress tests under ThreadSanitizer (the plug-in's, the
    # preview's, the window's while programs change under it, and the
    # browser's folder scans): only their executables are
    # built, and any report fails the run. Address randomisation is off where
    # allowed (the build too runs the executables, to list their tests): newer
    # kernels randomise beyond the ranges TSan expects.
    unrandomised=(setarch "$(uname -m)" -R)
    "${unrandomised[@]}" true 2>/dev/null || unrandomised=()
    cmake -S "$root" -B "$build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLANTOR_SANITIZE=thread \
        -DVOLANTOR_BUILD_TESTS=ON -DVOLANTOR_BUILD_BENCHMARKS=OFF
    "${unrandomised[@]}" cmake --build "$build/tsan" -j "$jobs" --target vlt2-core-tests vlt2-editor-tests
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
    "${unrandomised[@]}" "$build/tsan/tests/core/vlt2-core-tests" --gtest_filter='HostThreads.*:Preview.*'
    "${unrandomised[@]}" "$build/tsan/tests/editor/vlt2-editor-tests" --gtest_filter='EditorThreads.*:BrowserTest.*'
    # The window's offscreen tests under AddressSanitizer: views reading what
    # another thread freed, or leaking, fail the run.
    cmake -S "$root" -B "$build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLANTOR_SANITIZE=address \
        -DVOLANTOR_BUILD_TESTS=ON -DVOLANTOR_BUILD_BENCHMARKS=OFF
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" cmake --build "$build/asan" -j "$jobs" --target vlt2-editor-tests
    LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" "$build/asan/tests/editor/vlt2-editor-tests"
    # The file readers' fuzzers, briefly; run them longer by hand with fuzz/run-briefly.sh.
    VOLANTOR_FUZZ_BUILD="$build/fuzz" bash "$root/fuzz/run-briefly.sh" 20
fi
