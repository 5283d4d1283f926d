#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks what it holds: every
# file the installed client needs, no user data, and the dependencies that
# dpkg-shlibdeps cannot see. Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/kavimo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single kavimo_*.deb in $(ls "$out")"; exit 1; }
deb=${debs[0]}
listing=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
fail=0
expect() {
  grep -qxF -- "$1" <<<"$listing" || { echo "missing from the package: $1"; fail=1; }
}
for entry in \
  ./usr/lib/kavimo/kavimo/kavimo \
  ./usr/lib/kavimo/kavimo/flvplayer.swf \
  ./usr/lib/kavimo/kavimo/Config/platform.ini \
  ./usr/lib/kavimo/kavimo/Resource/xml/21.xml \
  ./usr/lib/kavimo/kavimo/Resource/xml/25.xml \
  ./usr/lib/kavimo/Config/Source.ini \
  ./usr/lib/kavimo/Resource/Html/offline/OffLine.htm \
  ./usr/lib/kavimo/Resource/Html/offline/mp3.htm \
  "./usr/bin/kavimo -> ../lib/kavimo/kavimo/kavimo" \
  ./usr/bin/kavimo-tool \
  ./usr/share/applications/kavimo.desktop \
  ./usr/share/icons/hicolor/48x48/apps/kavimo.png \
  ./usr/share/icons/hicolor/256x256/apps/kavimo.png; do
  expect "$entry"
done
grep -qE "^\./usr/lib/$arch/libkavimoreta\.so\.[0-9]+ -> " <<<"$listing" ||
  { echo "missing from the package: the engine library's soname link"; fail=1; }
# Each user's data is made at run time in their own folder, never shipped.
if grep -E '/(DL|Caches)/$|local\.ini$|\.so$' <<<"$listing"; then
  echo "the package holds user data or a development link (above)"
  fail=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libmpv2 libqt6webenginecore6-bin fonts-wqy-zenhei libqt6webenginewidgets6 libcurl4 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || { echo "Depends lacks $dep: $depends"; fail=1; }
done
grep -q 'kavimo' <<<"$depends" && { echo "the package depends on itself: $depends"; fail=1; }
# The engine library is registered with the loader on install and removal.
dpkg-deb -e "$deb" "$out/control"
[ -f "$out/control/shlibs" ] && grep -q '^libkavimoreta ' "$out/control/shlibs" ||
  { echo "no shlibs entry for libkavimoreta"; fail=1; }
grep -q ldconfig "$out/control/postinst" 2>/dev/null || { echo "postinst does not run ldconfig"; fail=1; }

# The desktop entry starts what the package installs, under its Chinese name.
dpkg-deb -x "$deb" "$out/root"
entry="$out/root/usr/share/applications/kavimo.desktop"
grep -qx 'Name=卡维莫' "$entry" || { echo "the desktop entry's name is not 卡维莫"; fail=1; }
grep -qx 'Exec=kavimo' "$entry" && grep -qx 'Icon=kavimo' "$entry" ||
  { echo "the desktop entry does not start kavimo with its icon"; fail=1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail=1
fi
file "$out/root/usr/lib/kavimo/kavimo/kavimo" | grep -q 'ELF.*executable\|ELF.*pie' ||
  { echo "the client is not an executable"; fail=1; }

[ $fail -eq 0 ] && echo "package ok: $(basename "$deb"), $(du -h "$deb" | cut -f1)"
exit $fail
