#!/usr/bin/env bash
# zol-install --list-users: from a folder off the drive and with no
# distribution, the user base's entries in the walk's order (by name, equal
# names as stored), the directory last, each with what the walk would do;
# nothing written.  A missing or damaged user base: one line on standard
# error, exit 1.  The old form reads as the new.  (Its usage errors are
# in options.sh.)
# Usage: list_users.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

c=$E2E_DIR/c
export DOSDRIVE_C=$c
unset DOSDRIVE_A DOSDRIVE_D
# MÜLLER's folder is spelt in UTF-8, his name in ZOL.USR holds the code
# page's Ü (0x9A): one name.
mkdir -p "$c/ZOL/ANNA" "$c/ZOL/ZED" "$c/ZOL/E" "$c/ZOL/MÜLLER"
: > "$c/ZOL/BO.TXT"
ln -s /etc "$c/ZOL/LINK"
records() {
    e2e_user_record ZED 'C:\ZOL\ZED\'
    e2e_user_record ANNA 'C:\ZOL\ANNA\'
    e2e_user_record FAR 'Q:\FAR\'
    e2e_user_record ANNA 'C:\ZOL\GONE\'
    e2e_user_record BO 'C:\ZOL\BO.TXT\'
    e2e_user_record LINK 'C:\ZOL\LINK\'
    e2e_user_record $'E\eX' 'C:\ZOL\E\'
    e2e_user_record $'M\x9aLLER' $'C:\\ZOL\\M\x9aLLER\\'
}
{ e2e_userbase_header new 8; records; } > "$c/ZOL/ZOL.USR"
before=$(e2e_snapshot "$c")

list() { e2e_plain / '' "$bin/zol-install" --list-users "$@"; }
# A letter of code page 437 (Ü) is one column wide, as on the screen.
want="C:\\ZOL\\ZOL.USR ($c/ZOL/ZOL.USR): new form, 8 users, in the walk's order:
ANNA             C:\\ZOL\\ANNA\\              visited: $c/ZOL/ANNA
ANNA             C:\\ZOL\\GONE\\              missing
BO               C:\\ZOL\\BO.TXT\\            not a folder
E\\x1bX           C:\\ZOL\\E\\                 visited: $c/ZOL/E
FAR              Q:\\FAR\\                   outside the drive map
LINK             C:\\ZOL\\LINK\\              outside the drive map
MÜLLER           C:\\ZOL\\MÜLLER\\            visited: $c/ZOL/MÜLLER
ZED              C:\\ZOL\\ZED\\               visited: $c/ZOL/ZED
(the directory)  C:\\ZOL\\                   visited: $c/ZOL"
for dir in 'C:\ZOL' 'C:\ZOL\'; do
    list "$dir"
    [ "$E2E_RC" -eq 0 ] && [ ! -s "$E2E_DIR/err" ] ||
        e2e_fail "$dir: exit $E2E_RC: $(cat "$E2E_DIR/err")"
    diff <(echo "$want") "$E2E_DIR/out" >&2 || e2e_fail "$dir: the listing differs"
done
[ "$(e2e_snapshot "$c")" = "$before" ] || e2e_fail "the listing changed the drive"

# The old form: the same records behind its 16-byte header, left as it is.
{ printf '\xd5\x5d'; e2e_le16 8; printf '\x01\x00\x02\x00........'; records; } > "$c/ZOL/ZOL.USR"
before=$(e2e_snapshot "$c")
list 'C:\ZOL'
[ "$E2E_RC" -eq 0 ] || e2e_fail "old form: exit $E2E_RC: $(cat "$E2E_DIR/err")"
diff <(echo "${want/new form/old form}") "$E2E_DIR/out" >&2 || e2e_fail "old form: the listing differs"
[ "$(e2e_snapshot "$c")" = "$before" ] || e2e_fail "the old form was rewritten"

# A user base that cannot be listed: its problem on standard error, nothing
# on standard output.
while IFS='|' read -r what text; do
    case $what in
        missing)   rm -f "$c/ZOL/ZOL.USR" ;;
        header)    printf '\x19\x80\x01' > "$c/ZOL/ZOL.USR" ;;
        magic)     { e2e_le16 $((0x1234)); e2e_le16 0; e2e_zeros 28; } > "$c/ZOL/ZOL.USR" ;;
        records)   { e2e_userbase_header new 2; records | head -c 200; } > "$c/ZOL/ZOL.USR" ;;
        too_many)  { e2e_userbase_header new 512; } > "$c/ZOL/ZOL.USR" ;;
        directory) rm -rf "$c/ZOL/ZOL.USR"; mkdir "$c/ZOL/ZOL.USR" ;;
    esac
    list 'C:\ZOL'
    [ "$E2E_RC" -eq 1 ] && [ ! -s "$E2E_DIR/out" ] || e2e_fail "$what: exit $E2E_RC, out: $(cat "$E2E_DIR/out")"
    [ "$(cat "$E2E_DIR/err")" = "zol-install: C:\\ZOL\\ZOL.USR ($c/ZOL/ZOL.USR): $text" ] ||
        e2e_fail "$what: standard error: $(cat "$E2E_DIR/err")"
    rm -rf "$c/ZOL/ZOL.USR"
done <<'EOF'
missing|No userbase file ZOL.USR found
header|cannot read userbase header
magic|Invalid userbase header
records|cannot read userbase file
too_many|Not enough memory for user file
directory|cannot open userbase file ZOL.USR
EOF

echo "list users: ok"
