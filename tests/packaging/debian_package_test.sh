#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks what it holds:
# the files, the relations, and what Debian's own validators say about the
# desktop entry, the AppStream metadata and (with --lintian) the package.
#   debian_package_test.sh BUILD_DIR OUT_DIR APP_ID [--lintian]
set -euo pipefail
build="$1"
out="$2"
app_id="$3"
run_lintian="${4:-}"
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
fail=0
expected=(./usr/bin/vpo-analyzer ./usr/bin/vpo-identify ./usr/bin/vpo-instrument-sim
  "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  ./usr/share/doc/vpo-analyzer/changelog.gz
  ./usr/lib/udev/rules.d/70-vpo-analyzer-hid.rules)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for program in vpo-analyzer vpo-identify vpo-instrument-sim; do
  expected+=("./usr/share/man/man1/$program.1.gz")
done
for path in "${expected[@]}"; do
  if ! grep -q " $path\$" <<<"$contents"; then
    echo "missing from the package: $path"
    fail=1
  fi
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for recommended in libhidapi-hidraw0 qt6-translations-l10n qt6-wayland; do
  if [[ "$recommends" != *"$recommended"* ]]; then
    echo "Recommends is '$recommends', without $recommended"
    fail=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
if [[ "$depends" != *libqt6widgets6* ]]; then
  echo "Depends is '$depends': the Qt libraries are missing"
  fail=1
fi
if [[ "$depends" == *hidapi* ]]; then
  echo "Depends names hidapi, which must stay a recommendation: '$depends'"
  fail=1
fi

root="$out/root"
dpkg-deb -x "$deb" "$root"
if ! desktop-file-validate "$root/usr/share/applications/$app_id.desktop"; then
  echo "desktop-file-validate rejects the desktop entry"
  fail=1
fi
if ! appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"; then
  echo "appstreamcli rejects the AppStream metadata"
  fail=1
fi

# Release builds only (a sanitizer build is neither optimised nor fit to
# ship): no error or warning but the missing copyright file, whose licence
# is still to be chosen. Every tag is printed.
if [ "$run_lintian" = "--lintian" ]; then
  if ! lintian --pedantic --display-info --fail-on error,warning --suppress-tags no-copyright-file "$deb" \
    2> >(grep -v 'running with root privileges' >&2); then
    echo "lintian reports errors or warnings"
    fail=1
  fi
fi
[ $fail -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $fail
