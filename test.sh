#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. GUI tests
# run under one Xvfb server; fuzz targets replay their seed corpora.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
export QTWEBENGINE_DISABLE_SANDBOX=1

cmake -S . -B build-test -G Ninja >/dev/null
cmake --build build-test -j "$jobs"

fuzz_status=0
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKAVIMO_FUZZ=ON -DKAVIMO_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target fuzzers -j "$jobs"
  (cd build-fuzz && ctest -L fuzz --output-on-failure -j "$jobs") || fuzz_status=$?
fi

cd build-test
xvfb-run -a -s "-screen 0 1280x900x24" ctest --output-on-failure -j $((jobs * 2)) --timeout 600
exit $fuzz_status
