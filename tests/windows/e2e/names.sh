#!/usr/bin/env bash
# Host names outside ASCII in the arguments and in the drive settings: the
# Windows build reads both as UTF-8, as the Linux build does, and gives the
# same transcript and result; a folder's heading shows its host path as
# it is spelt.
# Usage: names.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
bin=$1 src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
. "$src/tests/windows/windows_e2e.sh"

root=$E2E_DIR/zoé
folder=$root/café
fixture() {
    rm -rf "$root" && mkdir -p "$folder"
    e2e_mailbox "$folder/EMMAIL.MBX" 123:0
    echo message > "$folder/EM000123.ZOL"
    echo message > "$folder/EM000124.ZOL"
}
mask() { sed -e "s|Z:$E2E_DIR|@TMP@|g" -e "s|$E2E_DIR|@TMP@|g"; }

fixture
e2e_plain "$root" '' env LANG=C.UTF-8 DOSDRIVE_C="$root" "$bin/zol-posttidy" --yes "$folder"
linux_rc=$E2E_RC
mask < "$E2E_DIR/out" > "$E2E_DIR/linux"
fixture
DOSDRIVE_C=$(win_path "$root") win_run "$root" '' "$windows/zol-posttidy.exe" --yes "$folder"
mask < "$E2E_DIR/out" > "$E2E_DIR/windows"

grep -q "^Deleted message 124" "$E2E_DIR/linux" || e2e_fail "the Linux run deleted nothing: $(cat "$E2E_DIR/linux")"
# The folder's heading shows its host path's letters as they are.
grep -q "^Folder @TMP@/zoé/café as C:" "$E2E_DIR/linux" || e2e_fail "the heading: $(grep ^Folder "$E2E_DIR/linux")"
diff -u "$E2E_DIR/linux" "$E2E_DIR/windows" >&2 || e2e_fail "the transcripts differ"
[ "$E2E_RC" = "$linux_rc" ] || e2e_fail "exit code $E2E_RC, the Linux build's $linux_rc"
[ ! -e "$folder/EM000124.ZOL" ] && [ -e "$folder/EM000123.ZOL" ] || e2e_fail "the folder differs"
echo "windows e2e names: the same transcript for names outside ASCII"
