#!/usr/bin/env bash
# libical for the Windows build: Debian's source package, of the version
# the Linux build links where libical-dev is installed, fetched with
# apt-get source under a private apt configuration in DIR (the machine's
# own apt sources as deb-src lines, its keys: apt checks the archive's
# signature and the files' checksums, and the machine's own configuration
# stays as it is), kept there, and cross-built with the toolchain file as
# static libraries into DIR/prefix.  A second run with the same version
# finds it there and does nothing.
#   windows/libical.sh DIR TOOLCHAIN_FILE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: windows/libical.sh DIR TOOLCHAIN_FILE" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd) toolchain=$2
want=$(dpkg-query -W -f='${source:Version}' libical-dev 2>/dev/null || true)
if [ -f "$dir/prefix/lib/libical.a" ] && [ -n "$want" ] && [ "$(cat "$dir/prefix/version" 2>/dev/null)" = "$want" ]; then
    exit 0
fi

apt=$dir/apt
rm -rf "$apt" "$dir/source" "$dir/build" "$dir/prefix"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$dir/source"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$list" >> "$apt/sources.list"
done
touch "$apt/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$sources" > "$apt/sources.list.d/${sources##*/}"
done
options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1
         -o "APT::Sandbox::User=$(id -un)")
apt-get "${options[@]}" -q update > "$dir/fetch.log" 2>&1 ||
    { cat "$dir/fetch.log" >&2; echo "libical.sh: apt-get update failed" >&2; exit 1; }
(cd "$dir/source" && apt-get "${options[@]}" -q source "libical3${want:+=$want}") >> "$dir/fetch.log" 2>&1 ||
    { cat "$dir/fetch.log" >&2; echo "libical.sh: apt-get source libical3${want:+=$want} failed" >&2; exit 1; }
tree=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'libical3-*' | head -n 1)
[ -n "$tree" ] || { echo "libical.sh: no source tree in $dir/source" >&2; exit 1; }
# The library alone: no GLib, ICU, Berkeley DB, documentation or tests.
cmake -S "$tree" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DSTATIC_ONLY=ON -DICAL_GLIB=OFF -DLIBICAL_BUILD_TESTING=OFF \
    -DICAL_BUILD_DOCS=OFF -DGOBJECT_INTROSPECTION=OFF -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_BDB=ON > "$dir/build.log" 2>&1 &&
    cmake --build "$dir/build" --target install >> "$dir/build.log" 2>&1 ||
    { tail -n 40 "$dir/build.log" >&2; echo "libical.sh: the cross build of libical failed" >&2; exit 1; }
dpkg-parsechangelog -l "$tree/debian/changelog" -S Version > "$dir/prefix/version"
