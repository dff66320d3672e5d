#!/usr/bin/env bash
# The Debian package, built as the README says (dpkg-buildpackage -us -uc
# -b, its test step included) from a copy of the source tree in a temporary
# folder, on a machine that may have the cross compiler and wine (as CI
# has): with dh's own build type and hardening flags, the Linux build's
# tests alone in its test step; its files, its fields, its programs run
# from the extracted tree, and lintian's verdict.
# Usage: debian_package.sh SOURCE_DIR VERSION
set -uo pipefail
src=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dpkg-deb dh fakeroot lintian cmake ninja; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zol-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The tree as checked out, without builds, scratch files or git's own.
tree=$tmp/zol-maintenance-$version
mkdir "$tree"
tar -C "$src" --exclude-vcs --anchored --exclude='./build*' --exclude=./scratch -cf - . |
    tar -C "$tree" -xf - || fail "cannot copy the source tree"

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$tmp/build.log" 2>&1 ||
    { awk '/\*\*\*(Failed|Timeout|Not Run)/ { n = 60 } n-- > 0' "$tmp/build.log" >&2
      tail -n 60 "$tmp/build.log" >&2; fail "dpkg-buildpackage failed"; }
# The test step ran the Linux build's tests, and none of the Windows build's.
grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$tmp/build.log" ||
    fail "the package's test step ran no tests"
! grep -q 'windows_e2e_\|package_debian' "$tmp/build.log" ||
    fail "the package's test step ran the Windows build's tests or the package tests"
deb=$(ls "$tmp"/zol-maintenance_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || fail "no zol-maintenance_${version}_*.deb in $(ls "$tmp")"

# dh's build type, and the hardening flags on every compile of a program's code.
grep -qF -- "-DCMAKE_BUILD_TYPE=None" "$tmp/build.log" || fail "dh did not configure with build type None"
compiles=$(grep -E -- ' -c [^ ]*posttidy/(main|tidy)\.cpp' "$tmp/build.log")
[ -n "$compiles" ] || fail "no compile command of posttidy in the build log"
while read -r line; do
    for flag in -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2; do
        [[ " $line " == *" $flag "* ]] || fail "compiled without $flag: $line"
    done
    [[ " $line " != *" -DNDEBUG "* ]] || fail "a CMake build type overrides dh's: $line"
done <<<"$compiles"

expected="./
./etc/
./etc/logrotate.d/
./etc/logrotate.d/zol-maintenance
./usr/
./usr/bin/
./usr/bin/zol-calendar
./usr/bin/zol-calmove
./usr/bin/zol-install
./usr/bin/zol-posttidy
./usr/libexec/
./usr/libexec/zol-maintenance/
./usr/libexec/zol-maintenance/make-distribution
./usr/share/
./usr/share/doc/
./usr/share/doc/zol-maintenance/
./usr/share/doc/zol-maintenance/README.md.gz
./usr/share/doc/zol-maintenance/changelog.gz
./usr/share/doc/zol-maintenance/copyright
./usr/share/doc/zol-maintenance/examples/
./usr/share/doc/zol-maintenance/examples/cron.d/
./usr/share/doc/zol-maintenance/examples/cron.d/zol-maintenance
./usr/share/doc/zol-maintenance/examples/logrotate.d/
./usr/share/doc/zol-maintenance/examples/logrotate.d/zol-maintenance
./usr/share/doc/zol-maintenance/examples/smb.conf
./usr/share/doc/zol-maintenance/examples/systemd/
./usr/share/doc/zol-maintenance/examples/systemd/zol-posttidy.service
./usr/share/doc/zol-maintenance/examples/systemd/zol-posttidy.timer
./usr/share/doc/zol-maintenance/formats.md.gz
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/zol-calendar.1.gz
./usr/share/man/man1/zol-calmove.1.gz
./usr/share/man/man1/zol-install.1.gz
./usr/share/man/man1/zol-posttidy.1.gz
./usr/share/zol-maintenance/
./usr/share/zol-maintenance/copy-list.txt
./var/
./var/log/
./var/log/zol/"
got=$(dpkg-deb -c "$deb" | awk '{print $6}' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "package contents differ:$(diff <(echo "$expected") <(echo "$got"))"
# The logs' folder: root's, writable by no one else.
dpkg-deb -c "$deb" | grep -qE '^drwxr-xr-x root/root .* \./var/log/zol/$' ||
    fail "/var/log/zol: $(dpkg-deb -c "$deb" | grep var/log/zol)"

# The logs' rotation: the example's snippet, a conffile, that logrotate
# reads without an error.
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/logrotate.d/zol-maintenance ] ||
    fail "conffiles: $(dpkg-deb -I "$deb" conffiles 2>&1)"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/logrotate.d/zol-maintenance > "$tmp/logrotate" ||
    fail "no /etc/logrotate.d/zol-maintenance"
cmp -s "$tmp/logrotate" "$src/examples/logrotate.d/zol-maintenance" ||
    fail "/etc/logrotate.d/zol-maintenance is not the example's snippet"
if command -v logrotate >/dev/null; then
    logrotate -d -s "$tmp/logrotate.state" "$tmp/logrotate" > "$tmp/logrotate.out" 2>&1
    grep -qF "rotating pattern: /var/log/zol/*.log" "$tmp/logrotate.out" && ! grep -qi "error:" "$tmp/logrotate.out" ||
        fail "logrotate -d: $(cat "$tmp/logrotate.out")"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), the project $version"
[[ "$(field Depends)" == *libc6* && "$(field Depends)" == *libstdc++6* ]] ||
    fail "Depends lacks the shared libraries: $(field Depends)"
[[ "$(field Depends)" == *libical* ]] || fail "Depends lacks libical, which zol-calendar links: $(field Depends)"
[[ ", $(field Suggests)," == *", cups-client,"* ]] || fail "Suggests: $(field Suggests), without cups-client"

# Errors and warnings both fail: a new warning is fixed or overridden with
# its reason in debian/.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
status=$?
cat "$tmp/lintian.log"
[ $status -eq 0 ] || fail "lintian reports an error or a warning"

# The extracted programs run: --version, and a plain unattended cleanup.
root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
# The packaged tool lays out the sample distribution, as a folder and (where
# dosfstools and mtools are installed) as the two floppy images, which the
# packaged programs fit; the packaged zol-install installs all of it
# unattended.  From the folder, CALMOVE.EXE and POSTTIDY.EXE keep their run
# bits (a FAT disk has none to give).
make_distribution=$root/usr/libexec/zol-maintenance/make-distribution
forms=folder
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && forms+=" images"
for form in $forms; do
    dist=$tmp/dist-$form c=$tmp/c-$form
    mkdir "$c"
    if [ "$form" = folder ]; then
        "$make_distribution" "$root/usr/bin" "$dist" || fail "make-distribution failed"
        disks=$dist from=$dist
    else
        "$make_distribution" --images "$root/usr/bin" "$dist" || fail "make-distribution --images failed"
        disks=$dist/DISK1.IMG:$dist/DISK2.IMG from=$tmp
    fi
    (cd "$from" && env -i PATH=/usr/bin:/bin DOSDRIVE_A="$disks" DOSDRIVE_C="$c" "$root/usr/bin/zol-install" \
        --yes --dir='C:\ZOL' --upgrade --network=none --log="$tmp/install.log") </dev/null >"$tmp/transcript" 2>&1 ||
        { cat "$tmp/transcript" >&2; fail "the packaged zol-install failed from the $form"; }
    grep -q "end: exit code 0; files copied 64, failed 0\$" "$tmp/install.log" ||
        fail "zol-install did not copy the 64 files from the $form: $(tail -n 1 "$tmp/install.log")"
done
for program in CALMOVE.EXE POSTTIDY.EXE; do
    out=$("$tmp/c-folder/ZOL/$program" --version </dev/null 2>&1) && grep -qF -- " $version" <<<"$out" ||
        fail "the installed $program does not run: $out"
done
posttidy=$root/usr/bin/zol-posttidy
out=$("$posttidy" --version </dev/null 2>&1) || fail "zol-posttidy --version failed: $out"
grep -qF -- "$version" <<<"$out" || fail "zol-posttidy --version does not name $version: $out"

# A mailbox that refers to messages 5 (in use) and 6 (no longer in use);
# 5 stays, 6 and 7 go.
folder=$tmp/mail
mkdir "$folder"
{
    printf '\0\0\2\0'; head -c 12 /dev/zero
    printf '\5\0\0\0'; head -c 6 /dev/zero; printf '\0'; head -c 55 /dev/zero
    printf '\6\0\0\0'; head -c 6 /dev/zero; printf '\200'; head -c 55 /dev/zero
} >"$folder/EMMAIL.MBX"
for n in 5 6 7; do echo message >"$folder/EM00000$n.ZOL"; done
(cd "$folder" && env -i PATH=/usr/bin:/bin DOSDRIVE_C="$folder" "$posttidy" --yes) \
    </dev/null >"$tmp/transcript" 2>&1
status=$?
[ $status -eq 0 ] || { cat "$tmp/transcript" >&2; fail "zol-posttidy --yes exited with $status"; }
grep -qF "Deleted message 6" "$tmp/transcript" || { cat "$tmp/transcript" >&2; fail "no deletion in the transcript"; }
left=$(cd "$folder" && LC_ALL=C ls | tr '\n' ' ')
[ "$left" = "EM000005.ZOL EMMAIL.MBX " ] || fail "the folder holds $left"

# The packaged zol-calendar exports a year file of one appointment.
calendar=$tmp/calendar
mkdir "$calendar"
{
    printf '\x19\x91'; head -c 6 /dev/zero; printf '\2\0\xea\x07\x62\x94'; printf '\1\0'
    head -c $((1024 - 16)) /dev/zero
    printf '\x19\x92\0\0\2\0\x62\x94'; head -c 56 /dev/zero
    printf '\x19\x93\0\0\0\0\x62\x94\0\0\x1e\x09\0\0Packaged'; head -c 42 /dev/zero
} >"$calendar/AP2026.ZOL"
(cd "$calendar" && env -i PATH=/usr/bin:/bin DOSDRIVE_C="$calendar" "$root/usr/bin/zol-calendar" --ics out.ics) \
    </dev/null >"$tmp/transcript" 2>&1 || { cat "$tmp/transcript" >&2; fail "zol-calendar --ics failed"; }
grep -q '^DTSTART:20260101T093000' "$calendar/out.ics" && grep -q '^SUMMARY:Packaged' "$calendar/out.ics" ||
    fail "the packaged zol-calendar's export: $(cat "$calendar/out.ics")"
echo "Debian package $(basename "$deb"): ok"
