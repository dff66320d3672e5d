#!/usr/bin/env bash
# posttidy over several folders in one run: each begun by its heading, a
# folder that cannot be entered and a folder whose work ends fatally
# (2049 numbers in use) in the middle, the others done; exit code 3; the
# log holds every heading and line between its first and last line.  Then
# the folders of a user base (--users), in the installer's order, with the
# user base left as it was.
# Usage: folders.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

c=$(realpath "$fixture")
zol=$c/ZOL
mkdir -p "$zol"/ANNA "$zol"/BERT "$zol"/CARL "$E2E_DIR/outside"
pause="Hit any key to continue, ESC to abort"

fixture=$zol/ANNA
mailbox EMMAIL.MBX 1:0
echo message > "$fixture/EM000001.ZOL"
echo message > "$fixture/EM000002.ZOL"
fixture=$zol/BERT
recs=()
for ((n = 1; n <= 2049; n++)); do recs+=("$n:0"); done
mailbox EMMAIL.MBX "${recs[@]}"
echo message > "$fixture/EM009999.ZOL"
fixture=$zol/CARL
echo message > "$fixture/EM000003.ZOL"
bert=$(e2e_snapshot "$zol/BERT")

log=$E2E_DIR/run.log
e2e_plain "$c" '' "$prog" --yes --log "$log" ZOL/ANNA /nonexistent ZOL/BERT "$E2E_DIR/outside" ZOL/CARL
[ "$E2E_RC" = 3 ] || e2e_fail "exit code $E2E_RC, expected 3: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
e2e_expect_lines "$E2E_DIR/out" \
    "Folder $zol/ANNA as C:\\ZOL\\ANNA" \
    "Deleted message 2" \
    "ERROR: folder /nonexistent: no such folder" \
    "Folder $zol/BERT as C:\\ZOL\\BERT" \
    "Maximum # messages exceeded" \
    "ERROR: folder $E2E_DIR/outside: on no drive" \
    "Folder $zol/CARL as C:\\ZOL\\CARL" \
    "Deleted message 3" \
    "$pause"
e2e_expect_folder "$zol/ANNA" "EM000001.ZOL EMMAIL.MBX "
[ "$(e2e_snapshot "$zol/BERT")" = "$bert" ] || e2e_fail "BERT changed"
e2e_expect_folder "$zol/CARL" ""

# The log: a first line, the work's lines (from the title bar to the
# pause, without either), a last line; each with its time and
# program[pid], each of a folder's work with that folder, a deletion with
# its file.
[ "$(stat -c %a "$log")" = 600 ] || e2e_fail "the log's modes are $(stat -c %a "$log")"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
version='[0-9]+\.[0-9]+\.[0-9]+'
prefix="$stamp zol-posttidy\\[[0-9]+\\]"
head -1 "$log" | grep -qE "^$prefix start: version $version, folder $c, user $(id -un)\$" ||
    e2e_fail "first line: $(head -1 "$log")"
tail -1 "$log" | grep -qE "^$prefix end: exit code 3; messages deleted 2, kept 1, could not be deleted 0, not examined 0, error lines 2, folders done 2, folders failed 3\$" ||
    e2e_fail "last line: $(tail -1 "$log")"
[ "$(cut -d' ' -f2 "$log" | sort -u | wc -l)" = 1 ] || e2e_fail "more than one program[pid] in one run's log"
grep -qE "^$prefix $zol/ANNA: Deleted message 2 \\(EM000002\\.ZOL\\)\$" "$log" ||
    e2e_fail "ANNA's deletion: $(grep Deleted "$log")"
grep -qE "^$prefix $zol/BERT: Maximum # messages exceeded\$" "$log" || e2e_fail "BERT's line: $(cat "$log")"
sed -n '/^ZOL EMAIL Cleanup/,/^Hit any key/p' "$E2E_DIR/out" | sed '1d;$d;s/^ *//' > "$E2E_DIR/work"
# (the folders' summary lines are the log's own)
sed -E "/^$prefix [^ ]+: (messages deleted [0-9]+, kept|folder not done\$)/d" "$log" |
    sed -E "1d;\$d;s/^$prefix //;s#^$zol/[A-Z]+: ##;s/^(Deleted message [0-9]+) \\(EM[0-9]{6}\\.ZOL\\)\$/\\1/" |
    diff "$E2E_DIR/work" - >&2 || e2e_fail "the log's lines differ from the work's transcript"
# A working folder with a line end in its name stays on its lines.
odd=$c/$'odd\nname'
mkdir "$odd"
e2e_plain "$odd" '' "$prog" --yes --log "$E2E_DIR/odd.log"
[ "$E2E_RC" = 0 ] || e2e_fail "odd folder: exit code $E2E_RC"
head -1 "$E2E_DIR/odd.log" | grep -qE "start: version $version, folder $c/odd\\\\x0aname, user " ||
    e2e_fail "odd folder, first line: $(head -2 "$E2E_DIR/odd.log")"
! grep -vqE "^$prefix " "$E2E_DIR/odd.log" || e2e_fail "odd folder: a line without its prefix: $(cat "$E2E_DIR/odd.log")"
rmdir "$odd"

# A second run appends; a log that is a symbolic link is refused.
e2e_plain "$c" 'n' "$prog" --log "$log"
[ "$E2E_RC" = 0 ] || e2e_fail "second run: exit code $E2E_RC"
[ "$(grep -c ' start: ' "$log")" = 2 ] || e2e_fail "the second run did not append"
ln -s "$E2E_DIR/target" "$E2E_DIR/link.log"
e2e_plain "$c" 'y' "$prog" --log "$E2E_DIR/link.log"
[ "$E2E_RC" = 1 ] || e2e_fail "a log through a link: exit code $E2E_RC"
grep -q "cannot write the log $E2E_DIR/link.log: it is a symbolic link" "$E2E_DIR/err" ||
    e2e_fail "a log through a link: '$(cat "$E2E_DIR/err")'"
[ ! -e "$E2E_DIR/target" ] || e2e_fail "the link's target was created"

# --users: the user base's users in name order (stored CARL, ANNA, BERT),
# then the directory itself; the old-format user base is only read.
fixture=$zol
echo message > "$zol/ANNA/EM000002.ZOL"
user() { printf '%s' "$1"; e2e_zeros $((16 - ${#1})); printf '%s' "$2"; e2e_zeros $((64 - ${#2})); e2e_zeros 48; }
{
    e2e_userbase_header old 3
    user CARL 'C:\ZOL\CARL\'; user ANNA 'C:\ZOL\ANNA\'; user BERT 'C:\ZOL\BERT\'
} > "$zol/ZOL.USR"
cp "$zol/ZOL.USR" "$E2E_DIR/users.before"
e2e_plain "$c" '' "$prog" -y --users 'C:\ZOL'
[ "$E2E_RC" = 3 ] || e2e_fail "--users: exit code $E2E_RC (BERT's limit ends its work)"
e2e_expect_lines "$E2E_DIR/out" \
    "Reading user-base file ZOL.USR" \
    "Checking user ANNA" "Folder $zol/ANNA as C:\\ZOL\\ANNA" "Deleted message 2" \
    "Checking user BERT" "Folder $zol/BERT as C:\\ZOL\\BERT" "Maximum # messages exceeded" \
    "Checking user CARL" "Folder $zol/CARL as C:\\ZOL\\CARL" \
    "Checking global directory" "Folder $zol as C:\\ZOL"
e2e_expect_bytes "$E2E_DIR/users.before" "$zol/ZOL.USR"
e2e_expect_folder "$zol/ANNA" "EM000001.ZOL EMMAIL.MBX "
echo "posttidy e2e folders: ok"
