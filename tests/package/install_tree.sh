#!/usr/bin/env bash
# cmake --install of the build into a temporary DESTDIR with another prefix:
# exactly the shipped files, with their modes; no bare install, calmove or
# posttidy in the build's bin/ or in the tree; one version in the man pages
# and in debian/changelog; the pages name the paths of the prefix given.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 src=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zol-install-tree.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

DESTDIR=$tmp/root cmake --install "$build" --prefix /opt/zol >"$tmp/log" 2>&1 ||
    { cat "$tmp/log" >&2; fail "cmake --install failed"; }

expected="-rwxr-xr-x opt/zol/bin/zol-calendar
-rwxr-xr-x opt/zol/bin/zol-calmove
-rwxr-xr-x opt/zol/bin/zol-install
-rwxr-xr-x opt/zol/bin/zol-posttidy
-rwxr-xr-x opt/zol/libexec/zol-maintenance/make-distribution
-rw-r--r-- opt/zol/share/doc/zol-maintenance/LICENSE
-rw-r--r-- opt/zol/share/doc/zol-maintenance/README.md
-rw-r--r-- opt/zol/share/doc/zol-maintenance/examples/cron.d/zol-maintenance
-rw-r--r-- opt/zol/share/doc/zol-maintenance/examples/logrotate.d/zol-maintenance
-rw-r--r-- opt/zol/share/doc/zol-maintenance/examples/smb.conf
-rw-r--r-- opt/zol/share/doc/zol-maintenance/examples/systemd/zol-posttidy.service
-rw-r--r-- opt/zol/share/doc/zol-maintenance/examples/systemd/zol-posttidy.timer
-rw-r--r-- opt/zol/share/doc/zol-maintenance/formats.md
-rw-r--r-- opt/zol/share/man/man1/zol-calendar.1
-rw-r--r-- opt/zol/share/man/man1/zol-calmove.1
-rw-r--r-- opt/zol/share/man/man1/zol-install.1
-rw-r--r-- opt/zol/share/man/man1/zol-posttidy.1
-rw-r--r-- opt/zol/share/zol-maintenance/copy-list.txt"
got=$(cd "$tmp/root" && find . ! -type d -printf '%M %P\n' | LC_ALL=C sort -k2)
[ "$got" = "$expected" ] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$got"))"

bare=$(find "$build/bin" "$tmp/root" \( -name install -o -name calmove -o -name posttidy -o -name calendar \) -printf '%p\n')
[ -z "$bare" ] || fail "bare program names: $bare"

cmp -s "$src/LICENSE" "$tmp/root/opt/zol/share/doc/zol-maintenance/LICENSE" || fail "LICENSE differs"
for page in "$tmp"/root/opt/zol/share/man/man1/*.1; do
    head -1 "$page" | grep -qF "\"zol-maintenance $version\"" || fail "$page does not carry version $version"
done
# The pages name the paths of the prefix installed to.
grep -qF '/opt/zol/libexec/zol\-maintenance/make\-distribution' "$tmp/root/opt/zol/share/man/man1/zol-install.1" ||
    fail "zol-install.1 does not name /opt/zol/libexec: $(grep -F 'make\-distribution' "$tmp/root/opt/zol/share/man/man1/zol-install.1")"
grep -qF '/opt/zol/share/doc/zol\-maintenance' "$tmp/root/opt/zol/share/man/man1/zol-posttidy.1" ||
    fail "zol-posttidy.1 does not name /opt/zol/share/doc"
changelog=$(sed -n '1s/^zol-maintenance (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "$changelog" = "$version" ] || fail "debian/changelog has version '$changelog', the project $version"
echo "package install tree: ok"
