#!/usr/bin/env bash
# What Windows itself keeps, as the Windows build meets it under wine64: a
# file another program holds open without sharing is refused with DOS
# error 32 and left whole, until that program lets go; a read-only
# attribute set by attrib is honoured; a junction leads nowhere (where
# wine can make one).
# Usage: sharing.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
tools=$windows/../tests
[ -f "$tools/holder.exe" ] && [ -f "$tools/dos-probe.exe" ] || e2e_skip "no Windows test tools in $tools"
. "$src/tests/windows/windows_e2e.sh"

c=$E2E_DIR/c
mkdir -p "$c"
e2e_mailbox "$c/EMMAIL.MBX" 123:0
for n in 123 124 126; do echo "message $n" > "$c/EM000$n.ZOL"; done
export DOSDRIVE_C
DOSDRIVE_C=$(win_path "$c")

probe() {   # ARG...: dos-probe's lines
    win_run "$c" '' "$tools/dos-probe.exe" "$@"
    [ "$E2E_RC" = 0 ] || e2e_fail "dos-probe $*: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
}
posttidy() {   # ARG...: a run of zol-posttidy in C:\
    win_run "$c" '' "$windows/zol-posttidy.exe" "$@"
}

# Held by another program: 32 for every open and the deletion, the file whole.
mkfifo "$E2E_DIR/hold"
"$WINE" "$tools/holder.exe" "$(win_path "$c/EM000124.ZOL")" < "$E2E_DIR/hold" > "$E2E_DIR/held" 2>&1 &
holder=$!
exec 3> "$E2E_DIR/hold"
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    grep -q held "$E2E_DIR/held" && break
    kill -0 "$holder" 2>/dev/null || e2e_fail "the holder ended: $(cat "$E2E_DIR/held")"
    sleep 0.1
done
grep -q held "$E2E_DIR/held" || e2e_fail "the holder did not take the file"
probe open 'C:\EM000124.ZOL'
e2e_expect_lines "$E2E_DIR/out" 'open C:\EM000124.ZOL read: 32' 'open C:\EM000124.ZOL write: 32'
probe delete 'C:\EM000124.ZOL'
e2e_expect_lines "$E2E_DIR/out" 'delete C:\EM000124.ZOL: 32'
posttidy --yes
[ "$E2E_RC" = 3 ] || e2e_fail "posttidy over a held file: exit code $E2E_RC, expected 3"
e2e_expect_lines "$E2E_DIR/out" '  ERROR: cannot delete file EM000124.ZOL' \
    'Deleted message 126'
# The reason in the sharing violation's own words, for the file and for a
# log that another program holds.
held=$(win_path "$c/EM000124.ZOL")
e2e_expect_lines "$E2E_DIR/err" "zol-posttidy: ${held//\\//}: cannot delete file: used by another process"
posttidy --yes --log "$held"
[ "$E2E_RC" = 1 ] || e2e_fail "posttidy with a held log: exit code $E2E_RC, expected 1"
e2e_expect_lines "$E2E_DIR/err" "zol-posttidy: cannot write the log $held: used by another process"
[ "$(cat "$c/EM000124.ZOL")" = "message 124" ] || e2e_fail "the held file changed"
[ ! -e "$c/EM000126.ZOL" ] || e2e_fail "the free orphan is still there"
exec 3>&-
wait "$holder"
posttidy --yes
[ "$E2E_RC" = 0 ] || e2e_fail "posttidy once the file is free: exit code $E2E_RC: $(cat "$E2E_DIR/out")"
[ ! -e "$c/EM000124.ZOL" ] || e2e_fail "the file let go of is still there"

# Read-only by attrib, Windows' own attribute.
echo "message 125" > "$c/EM000125.ZOL"
"$WINE" attrib +r "$(win_path "$c/EM000125.ZOL")" > /dev/null 2>&1 || e2e_fail "attrib failed"
probe find 'C:\EM000125.ZOL'
grep -Eq '^found EM000125.ZOL (21|01)$' "$E2E_DIR/out" || e2e_fail "no read-only attribute: $(cat "$E2E_DIR/out")"
posttidy --dry-run --yes
e2e_expect_lines "$E2E_DIR/out" '  ERROR: cannot delete file EM000125.ZOL'
posttidy --yes
e2e_expect_lines "$E2E_DIR/out" '  ERROR: cannot delete file EM000125.ZOL'
readonly_file=$(win_path "$c/EM000125.ZOL")
e2e_expect_lines "$E2E_DIR/err" \
    "zol-posttidy: ${readonly_file//\\//}: cannot delete file: read-only (DOS attribute)"
[ -e "$c/EM000125.ZOL" ] || e2e_fail "the read-only file is gone"

# A junction to a folder outside the drive leads nowhere.
mkdir -p "$E2E_DIR/outside"
echo "outside" > "$E2E_DIR/outside/EM000200.ZOL"
if "$WINE" cmd /c mklink /j "$(win_path "$c/JUNCTION")" "$(win_path "$E2E_DIR/outside")" > /dev/null 2>&1 &&
    [ -e "$c/JUNCTION" ]; then
    probe find 'C:\JUNCTION\*.*'
    e2e_expect_lines "$E2E_DIR/out" 'find C:\JUNCTION\*.*: 3'
    echo "windows e2e sharing: held, read-only and junction cases ok"
else
    echo "windows e2e sharing: held and read-only cases ok; junction case not run: wine cannot make a junction here"
fi
