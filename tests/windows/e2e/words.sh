#!/usr/bin/env bash
# What a Windows administrator types and reads: "/?" is --help for every
# program (as an option anywhere among the arguments), and a DOSDRIVE_x
# that names no folder is refused in Windows' own terms (a folder is the
# only kind of drive there; ':' belongs to the path).
# Usage: words.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
. "$src/tests/windows/windows_e2e.sh"

for p in install calmove posttidy calendar; do
    win_run "$E2E_DIR" '' "$windows/zol-$p.exe" --help
    cp "$E2E_DIR/out" "$E2E_DIR/help"
    for args in '/?' '--log=x.log /?'; do
        # shellcheck disable=SC2086
        win_run "$E2E_DIR" '' "$windows/zol-$p.exe" $args
        [ "$E2E_RC" = 0 ] || e2e_fail "zol-$p $args: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
        cmp -s "$E2E_DIR/help" "$E2E_DIR/out" || e2e_fail "zol-$p $args is not its --help: $(head -n 3 "$E2E_DIR/out")"
    done
done
grep -q "^Usage: zol-calendar " "$E2E_DIR/help" || e2e_fail "no usage line: $(head -n 2 "$E2E_DIR/help")"

mkdir -p "$E2E_DIR/c"
for value in 'D:\Nope' 'Z:\no\such\folder' 'relative\ZOL'; do
    DOSDRIVE_C=$value win_run "$E2E_DIR/c" '' "$windows/zol-posttidy.exe" --yes
    [ "$E2E_RC" = 1 ] || e2e_fail "DOSDRIVE_C=$value: exit code $E2E_RC"
    want="zol-posttidy: DOSDRIVE_C=$value: not the absolute path of an existing directory"
    [ "$(tr -d '\r' < "$E2E_DIR/err")" = "$want" ] || e2e_fail "DOSDRIVE_C=$value: $(cat "$E2E_DIR/err")"
done
echo "windows e2e words: /? is --help; a drive that is no folder refused as such"
