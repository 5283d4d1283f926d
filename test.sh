#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. GUI tests
# run under one Xvfb server. A second build with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer runs the unit and GUI tests again and replays
# the fuzz targets' seed corpora and the SWF corpus. With --soak, the long
# run of scripts/soak follows (500 programmes played one after the other).
set -euo pipefail
soak=0
for arg in "$@"; do
  case $arg in
    --soak) soak=1 ;;
    *) echo "usage: ./test.sh [--soak]" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export KAVIMO_AUDIO_OUTPUT=null

# A compiler cache, where the machine has one, makes a rebuild cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build-test -G Ninja "${launcher[@]}" >/dev/null
cmake --build build-test -j "$jobs"
status=0
(cd build-test && xvfb-run -a -s "-screen 0 1280x900x24" \
   ctest --output-on-failure -j $((jobs * 2)) --timeout 600) || status=$?

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DKAVIMO_FUZZ=ON -DKAVIMO_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
# Qt and mpv keep some memory until exit; leaks are not what this run checks.
# The web engine's own Chromium frees with sized deletes that AddressSanitizer
# takes for type mismatches; our code is checked for everything else.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 xvfb-run -a -s "-screen 0 1280x900x24" \
   ctest --output-on-failure -j $((jobs * 2)) --timeout 900 -L 'unit|fuzz|swfcorpus') || status=$?

[ "$soak" -eq 0 ] || scripts/soak || status=$?
exit $status
