#!/usr/bin/env bash
# Builds the client, lays out the demo installation under build/demo-root and
# starts the client there, with the demo's content server on loopback. Extra
# arguments go to the client (e.g. -start). `./run.sh --edition 22` starts a
# copy stamped as that single-channel edition (21 to 25) instead of the full one.
set -euo pipefail
cd "$(dirname "$0")"
edition=""
if [ "${1:-}" = "--edition" ]; then
  edition=${2:-}
  case $edition in
    21|22|23|24|25) ;;
    *) echo "usage: ./run.sh [--edition 21..25] [client arguments]" >&2; exit 2 ;;
  esac
  shift 2
fi
scripts/deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DKAVIMO_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build --target demo-media demo-site
exe=build/demo-root/kavimo/kavimo
if [ -n "$edition" ]; then
  # A copy beside the full one, in the same program folder, with the
  # edition in the fourth number of its file version.
  cp "$exe" "$exe-$edition"
  build/tools/kavimo-tool/kavimo-tool stamp "$exe-$edition" "2.0.0.$edition"
  exe=$exe-$edition
fi

# Programmes without a local copy come from this server through the engine.
# It answers byte ranges, so that the engine shares them (see engine/README.md).
python3 demo/content_server.py build/demo-content --port 8766 &
server=$!
# The site's pages (platform.ini's addresses); uploads are kept in build/demo-uploads.
python3 demo/site/server.py build/demo-site --port 8765 --uploads build/demo-uploads &
site=$!
trap 'kill $server $site 2>/dev/null || true' EXIT
# The client asks for its home page as it starts: the servers answer first.
for _ in $(seq 50); do
  curl -s -o /dev/null http://127.0.0.1:8765/ && curl -s -o /dev/null http://127.0.0.1:8766/ && break
  sleep 0.1
done

# The web engine's sandbox cannot run as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the client under xvfb-run." >&2
  xvfb-run -a -s "-screen 0 1280x900x24" "$exe" "$@"
else
  "$exe" "$@"
fi
