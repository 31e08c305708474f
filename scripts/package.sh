#!/usr/bin/env bash
# Builds the Debian package from the build that ./test.sh made (or makes one),
# then proves what it ships:
#  - the desktop entry, the file type and the thumbnailer entry validate;
#  - the installed CMake package builds the example under examples/ (not the
#    build tree), and the example runs;
#  - with CORVANE_DEBIAN_ROOT=1 (or "--root"), the package installs into a fresh
#    minimal Debian 12 root made with debootstrap, where the program exports a
#    diagram to PNG without a display.
# Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
root_test="${CORVANE_DEBIAN_ROOT:-0}"
[ "${1:-}" = "--root" ] && root_test=1

need=(desktop-file-utils libxml2-utils dpkg-dev)
[ "$root_test" = 1 ] && need+=(debootstrap)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== desktop entry, file type, thumbnailer"
desktop-file-validate data/corvane.desktop
xmllint --noout data/corvane-mime.xml
grep -q '^\[Thumbnailer Entry\]' data/corvane.thumbnailer
grep -q '^MimeType=application/x-corvane-diagram;' data/corvane.thumbnailer

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SHARED=ON -DCMAKE_INSTALL_PREFIX=/usr)
command -v ccache >/dev/null && flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --target corvane corvane-app

echo "== Debian package"
(cd "$dir" && cpack -G DEB -D CPACK_STRIP_FILES=ON >/dev/null)
deb=$(ls -t "$dir"/corvane_*.deb | head -1)
dpkg-deb --info "$deb" | sed -n '/Package:/,/Description:/p'
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb --contents "$deb" | grep -E 'bin/corvane$|libcorvane\.so|CorvaneConfig\.cmake|corvane\.pc|applications/corvane\.desktop|mime/packages/corvane\.xml|thumbnailers/corvane\.thumbnailer|apps/corvane\.svg|include/corvane/editor/dgDiagram\.h$' \
  | awk '{print $NF}' | sort > "$dir/deb-contents.txt"
expected=10
found=$(wc -l < "$dir/deb-contents.txt")
cat "$dir/deb-contents.txt"
# Two names for the shared library (the versioned file and its soname link).
if [ "$found" -lt "$expected" ]; then echo "the package lacks files ($found of $expected)"; exit 1; fi

echo "== the example, built against the installed package"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
cmake -S examples/embed -B "$stage/build-embed" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$stage/usr" >"$stage/embed-configure.log" || { cat "$stage/embed-configure.log"; exit 1; }
cmake --build "$stage/build-embed" >"$stage/embed-build.log" || { cat "$stage/embed-build.log"; exit 1; }
LD_LIBRARY_PATH="$(dirname "$(find "$stage/usr/lib" -name 'libcorvane.so.*' | head -1)")" QT_QPA_PLATFORM=offscreen \
  "$stage/build-embed/corvane-embed" --grab "$stage/embed.png"
test -s "$stage/embed.png"
echo "example ran and drew $(stat -c %s "$stage/embed.png") bytes of PNG"

if [ "$root_test" = 1 ]; then
  echo "== a fresh minimal Debian 12 root"
  droot="$dir/debian-root"
  if [ ! -x "$droot/usr/bin/apt-get" ]; then
    rm -rf "$droot"
    debootstrap --variant=minbase bookworm "$droot" http://deb.debian.org/debian >/dev/null
  fi
  cat > "$droot/etc/apt/sources.list" <<'LIST'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
LIST
  cp "$deb" "$droot/tmp/corvane.deb"
  cp tests/data/sample.corvane "$droot/tmp/sample.corvane"
  mount_proc() { mountpoint -q "$droot/proc" || mount -t proc proc "$droot/proc"; }
  mount_proc
  trap 'umount "$droot/proc" 2>/dev/null || true; rm -rf "$stage"' EXIT
  chroot "$droot" /bin/sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/corvane.deb >/dev/null'
  chroot "$droot" /bin/sh -c 'cd /tmp && rm -f out.png && corvane --export out.png sample.corvane && test -s out.png'
  echo "in the fresh root: corvane --export out.png sample.corvane made $(stat -c %s "$droot/tmp/out.png") bytes"
fi
echo "$deb"
