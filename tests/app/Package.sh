#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a desktop program: what `cmake --install` puts in place
# validates, and the .deb that CPack builds installs into an empty root with
# the same files, dependencies this system can satisfy, and a binary that
# opens its window; lintian finds neither an error nor a warning in it. The
# Python module's package from the same run (where the build has the module)
# installs its component's files, and Debian's Python imports it from there.
# Run it under tests/with-xvfb. The build defines the rest of the arguments.
#   Package.sh BUILD_DIR APP_ID PRODUCT_VERSION PACKAGE_VERSION ICON_SIZES PYTHON_PACKAGE
# ICON_SIZES: comma-separated, e.g. 16,22,48. PYTHON_PACKAGE: yes when the
# run also makes python3-pellomar, no otherwise.
set -euo pipefail

build=$1
id=$2
version=$3
package_version=$4
IFS=, read -r -a icon_sizes <<<"$5"
python_package=$6
work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "cmake --install"
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
staged=$work/staged
[[ -x $staged/usr/bin/pellomar ]] || fail "no binary"
# System libraries only: a run path would be searched for each one at every start.
! readelf -d "$staged/usr/bin/pellomar" | grep -qE 'RPATH|RUNPATH' || fail "the binary has a run path"
desktop-file-validate "$staged/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$staged/usr/share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$staged/usr/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q "<release version=\"$version\"" "$staged/usr/share/metainfo/$id.metainfo.xml" || fail "no product version"
[[ -x $staged/usr/bin/pellomar-batch ]] || fail "no batch program"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$staged/usr/share/metainfo/$id.metainfo.xml" || fail "no project license"
# The manual pages format without a warning from groff.
for page in pellomar pellomar-batch; do
  gzip -t "$staged/usr/share/man/man1/$page.1.gz" || fail "no manual page for $page"
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$staged/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "manual page $page: $warnings"
done
doc=$staged/usr/share/doc/pellomar
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "no machine-readable copyright file"
zcat "$doc/changelog.Debian.gz" | head -n1 | grep -qF "pellomar ($package_version)" || fail "no changelog entry for $package_version"
for size in "${icon_sizes[@]}"; do
  icon=$staged/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA," || fail "icon $size: $(file -b "$icon")"
  # The icon's shape on transparency: clear corners, opaque bars.
  alpha=$(convert "$icon" -format '%[fx:p{0,0}.a] %[fx:p{w-1,0}.a] %[fx:p{0,h-1}.a] %[fx:p{w-1,h-1}.a] %[fx:maxima.a]' info:)
  [[ $alpha == "0 0 0 0 1" ]] || fail "icon $size: alpha at the corners and at the most: $alpha"
done

echo "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
deb=$(ls "$work"/pkg/pellomar_*.deb)
[[ $(dpkg-deb -f "$deb" Package) == pellomar ]] || fail "package name"
# The Python module's package, from the same run, where the build has the module.
python_deb=$(ls "$work"/pkg/python3-pellomar_*.deb 2>/dev/null || true)
if [[ $python_package == yes ]]; then
  [[ -n $python_deb ]] || fail "no python3-pellomar package"
else
  [[ -z $python_deb ]] || fail "a python3-pellomar package the build does not make"
fi
[[ $(dpkg-deb -f "$deb" Version) == "$package_version" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* ]] || fail "no dependency on Qt Widgets: $depends"
# A Wayland session needs Qt's Wayland platform (unless it runs XWayland).
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ",$recommends," == *[,\ ]qt6-wayland[,\ ]* ]] || fail "qt6-wayland is not recommended: $recommends"
# A cross build's package is for its target, whose libraries this system
# has through multiarch.
arch=$(dpkg-deb -f "$deb" Architecture)
qualifier=
[[ $arch == "$(dpkg --print-architecture)" ]] || qualifier=:$arch
# Every dependency names a package this system has (so shlibdeps found real ones).
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/|.*//' | tr -d ' '); do
  dpkg-query -W -f='${Status}' "$dep$qualifier" 2>/dev/null | grep -q "install ok installed" || fail "dependency $dep$qualifier is not installed here"
done

echo "lintian"
# Errors and warnings fail; the informational tags are shown.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian"
if [[ -n $python_deb ]]; then
  [[ $(dpkg-deb -f "$python_deb" Version) == "$package_version" ]] || fail "python3-pellomar version"
  [[ ", $(dpkg-deb -f "$python_deb" Depends)," == *", python3-numpy,"* ]] || fail "python3-pellomar does not depend on numpy"
  [[ $(dpkg-deb -f "$python_deb" Suggests) == *python3-pandas*python3-dask* ]] || fail "python3-pellomar suggests neither pandas nor Dask"
  lintian --display-info --fail-on error,warning "$python_deb" || fail "lintian on python3-pellomar"
fi

echo "dpkg --root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
[[ -z $qualifier ]] || dpkg --root="$root" --force-not-root --add-architecture "$arch"
# The dependencies are this system's, checked above; the empty root has none.
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >/dev/null 2>&1 || fail "dpkg could not install the package"
dpkg --root="$root" -s pellomar | grep -q "Status: install ok installed" || fail "not installed"
diff <(cd "$staged" && find usr -type f | sort) <(cd "$root" && find usr -type f | sort) ||
  fail "the package holds other files than cmake --install"

if [[ -n $python_deb ]]; then
  echo "python3-pellomar"
  python_staged=$work/python-staged
  DESTDIR="$python_staged" cmake --install "$build" --prefix /usr --component python3-pellomar >/dev/null
  python_root=$work/python-root
  mkdir -p "$python_root/var/lib/dpkg/info" "$python_root/var/lib/dpkg/updates"
  touch "$python_root/var/lib/dpkg/status"
  dpkg --root="$python_root" --force-depends --force-not-root -i "$python_deb" >/dev/null 2>&1 ||
    fail "dpkg could not install python3-pellomar"
  diff <(cd "$python_staged" && find usr -type f | sort) <(cd "$python_root" && find usr -type f | sort) ||
    fail "python3-pellomar holds other files than its component's install"
  # Debian's Python, which the module is built for, imports it from there.
  pressed=$(PYTHONPATH=$python_root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
    'import pellomar; print(pellomar.press(2400, 10, 20, 24, 1, 20, 24, 1).signal_at_site2_dbm)')
  [[ $pressed == -53 ]] || fail "the installed module pressed $pressed"
fi

echo "installed binary"
"$root/usr/bin/pellomar" &
pid=$!
xdotool search --sync --onlyvisible --name '^Pellomar$' >/dev/null &
search=$!
for _ in $(seq 100); do kill -0 "$search" 2>/dev/null || break; sleep 0.1; done
kill -0 "$search" 2>/dev/null && { kill "$search"; fail "the installed binary opened no window"; }
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[[ $rc -eq 0 ]] || fail "exit code $rc"
echo "package: 1 passed, 0 failed"
