#!/usr/bin/env bash
# The scheduled night of examples/windows: schtasks /create /xml accepts
# the task (UTF-16) and files it as C:\windows\system32\tasks\NAME, and
# /delete /f takes it away again (wine 8's /query shows nothing); the
# task's .cmd wrapper, with DOSDRIVE_C set to a test folder, runs
# zol-posttidy over the user base with its log in %ProgramData%\ZOL
# maintenance and ends with the program's exit code.  In a wine prefix of
# the test's own.
# Usage: schedule.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
. "$src/tests/windows/windows_e2e.sh"
win_private_prefix
examples=$src/examples/windows

# The task as Windows reads it: UTF-16 with its mark, the nightly trigger,
# SYSTEM, the wrapper in the installation folder, which is its working
# folder.
python3 - "$examples/zol-posttidy-nightly.xml" > "$E2E_DIR/task" <<'PY' || e2e_fail "the task: $(cat "$E2E_DIR/task")"
import sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
assert data[:2] == b"\xff\xfe", "not UTF-16 LE with its mark"
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
task = ET.fromstring(data.decode("utf-16").encode("utf-8").replace(b'encoding="UTF-16"', b""))
def text(path):
    return task.find(path, ns).text
print(text("t:Triggers/t:CalendarTrigger/t:StartBoundary"), text("t:Triggers/t:CalendarTrigger/t:ScheduleByDay/t:DaysInterval"))
print(text("t:Principals/t:Principal/t:UserId"))
print(text("t:Actions/t:Exec/t:Command"))
print(text("t:Actions/t:Exec/t:WorkingDirectory"))
PY
printf '%s\n' '2026-01-01T02:30:00 1' 'S-1-5-18' '"C:\Program Files\ZOL maintenance\examples\zol-posttidy-nightly.cmd"' \
    'C:\Program Files\ZOL maintenance' | diff -u - "$E2E_DIR/task" >&2 || e2e_fail "the task's settings differ"
task='ZOL mail cleanup'
filed=$WINEPREFIX/drive_c/windows/system32/tasks/$task
win_run "$examples" '' schtasks /create /tn "$task" /xml zol-posttidy-nightly.xml
[ "$E2E_RC" = 0 ] || e2e_fail "schtasks /create: exit code $E2E_RC: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
[ -f "$filed" ] || e2e_fail "no task filed in $(dirname "$filed"): $(ls "$(dirname "$filed")")"
# Wine 8 files what it reads of it (its triggers and actions it does not
# keep): the description.
grep -q '<Description>ZOL mail cleanup: ' "$filed" || e2e_fail "the filed task: $(cat "$filed")"
win_run "$examples" '' schtasks /delete /tn "$task" /f
[ "$E2E_RC" = 0 ] || e2e_fail "schtasks /delete: exit code $E2E_RC: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
[ ! -e "$filed" ] || e2e_fail "the task is still filed after /delete"

# The wrapper, as installed beside the program, over a user base in
# DOSDRIVE_C: it names C:\ZOL, and the log goes to ProgramData.
c=$E2E_DIR/c
mkdir -p "$c/ZOL/ANNA" "$E2E_DIR/installed/examples"
e2e_mailbox "$c/ZOL/ANNA/EMMAIL.MBX" 1
echo message > "$c/ZOL/ANNA/EM000002.ZOL"
{ e2e_userbase_header new 1; e2e_user_record ANNA 'C:\ZOL\ANNA\'; } > "$c/ZOL/ZOL.USR"
cp "$windows/zol-posttidy.exe" "$E2E_DIR/installed/"
drive=$(win_path "$c")
sed "s|^set \"DOSDRIVE_C=.*\"\r\$|set \"DOSDRIVE_C=${drive//\\/\\\\}\"\r|" "$examples/zol-posttidy-nightly.cmd" \
    > "$E2E_DIR/installed/examples/zol-posttidy-nightly.cmd"
grep -qF "set \"DOSDRIVE_C=$drive\"" "$E2E_DIR/installed/examples/zol-posttidy-nightly.cmd" ||
    e2e_fail "the wrapper has no DOSDRIVE_C line to set"
win_run "$E2E_DIR" '' cmd /c "$(win_path "$E2E_DIR/installed/examples/zol-posttidy-nightly.cmd")"
[ "$E2E_RC" = 0 ] || e2e_fail "the wrapper: exit code $E2E_RC: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
log="$WINEPREFIX/drive_c/ProgramData/ZOL maintenance/zol-posttidy.log"
[ -f "$log" ] || e2e_fail "no log in ProgramData: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
grep -q "zol-posttidy\[[0-9]*\] start: version " "$log" && grep -q "end: exit code 0; .*too new 1" "$log" ||
    e2e_fail "the log: $(cat "$log")"
# --quiet: a good night prints nothing at all.
[ ! -s "$E2E_DIR/out" ] || e2e_fail "standard output: $(cat "$E2E_DIR/out")"
[ -e "$c/ZOL/ANNA/EM000002.ZOL" ] || e2e_fail "a message file of the last hour is gone"
echo "windows e2e schedule: the task registered and removed, its wrapper runs the night's cleanup"
