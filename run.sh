#!/usr/bin/env bash
# Builds the client, lays out the demo installation under build/demo and starts
# the client there. Extra arguments go to the client (e.g. -start).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DKAVIMO_TESTS=OFF >/dev/null
cmake --build build --target demo-install
exe=build/demo-root/kavimo/kavimo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the client under xvfb-run." >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$exe" "$@"
fi
exec "$exe" "$@"
