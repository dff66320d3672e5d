#!/usr/bin/env bash
# --syslog on Windows: the Application event log gets one record per line
# that the Linux build sends to the system log (tests/platform/e2e/syslog.sh
# shows those: the first line, each error line as "PATH: TEXT: REASON", the
# last line), source the program's name, event 1, type information (4) or
# error (1) as syslog's info and err, the text whole in UTF-16.  Wine keeps
# no log: its traces (WINEDEBUG +eventlog, +advapi) show each call and its
# string, escaped (\00e9 for é, backslashes doubled).  This run is one of
# the zip's programs, registered by no installer.
# Usage: eventlog.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
. "$src/tests/windows/windows_e2e.sh"

folder=$E2E_DIR/c/Büro
mkdir -p "$folder"
e2e_mailbox "$folder/EMMAIL.MBX" 1
: > "$folder/EM000002.ZOL"
: > "$folder/EM000003.ZOL" && chmod 0444 "$folder/EM000003.ZOL"
shown=$(win_path "$folder") && shown=${shown//\\//}
DOSDRIVE_C=$(win_path "$E2E_DIR/c") WINEDEBUG=-all,+eventlog,+advapi \
    win_run "$folder" '' "$windows/zol-posttidy.exe" --yes --syslog
[ "$E2E_RC" = 3 ] || e2e_fail "exit code $E2E_RC: $(cat "$E2E_DIR/err")"

# The records as "SOURCE TYPE EVENT TEXT", from the traces in their order:
# the source's registration, then per record its call and its string.
python3 - "$E2E_DIR/err" > "$E2E_DIR/records" <<'PY' || e2e_fail "the traces cannot be read: $(cat "$E2E_DIR/err")"
import re, sys
source, call = None, None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r'[0-9a-f]+:fixme:advapi:RegisterEventSourceW \(\(null\),L"(.*)"\)', line)
    if m:
        source = m.group(1)
        continue
    m = re.match(r'[0-9a-f]+:fixme:advapi:ReportEventW \([0-9A-F]+,0x([0-9a-f]{4}),0x[0-9a-f]{4},0x([0-9a-f]{8}),', line)
    if m:
        call = (int(m.group(1), 16), int(m.group(2), 16))
        continue
    m = re.match(r'[0-9a-f]+:(?:trace|err|warn):eventlog:ReportEventW L"(.*)"\s*$', line)
    if m and call:
        text = re.sub(r'\\\\|\\([0-9a-f]{4})',
                      lambda e: "\\" if e.group(1) is None else chr(int(e.group(1), 16)), m.group(1))
        print(f"{source} {call[0]} {call[1]} {text}")
        call = None
PY
{
    echo "zol-posttidy 4 1 start: version $(sed -n 's/^project(zol_maintenance VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt"), folder $shown, user root"
    echo "zol-posttidy 1 1 $shown/EM000003.ZOL: cannot delete file: read-only (DOS attribute)"
    echo "zol-posttidy 1 1 end: exit code 3; messages deleted 1, kept 0, could not be deleted 1, not examined 0, error lines 1, folders done 1, folders failed 0"
} > "$E2E_DIR/want"
# The user is whoever wine says runs the program.
sed -i -E '1s/, user .*$/, user root/' "$E2E_DIR/records"
diff -u "$E2E_DIR/want" "$E2E_DIR/records" >&2 || e2e_fail "the event log records differ"
grep -q "cannot reach the system log" "$E2E_DIR/err" && e2e_fail "a warning of no system log: $(cat "$E2E_DIR/err")"
e2e_expect_folder "$folder" "EM000003.ZOL EMMAIL.MBX "
echo "windows e2e eventlog: three records, their types and texts as the Linux build's"
