#!/usr/bin/env bash
# posttidy and calmove on a real Samba share, as the PCs leave it: files
# put through smbclient, one message made read-only and one hidden from the
# client (setmode), a hidden mailbox, a message under a POSIX byte-range
# lock (the helper takes it as smbd takes a client's lock: smbclient's own
# lock command needs SMB1 with unix extensions).  posttidy keeps the
# read-only and the locked message with an error line each (exit code 3),
# does not see the hidden one, reads the hidden mailbox.  Then calmove
# replaces a year file that the client marked system and that carries a
# POSIX ACL: smbclient still shows the system attribute, getfacl the ACL.
# Usage: samba_share.sh BIN_DIR SOURCE_DIR LOCKHOLD
set -uo pipefail
bin=$1 src=$2 lockhold=$3
. "$src/tests/e2e/lib.sh"
. "$src/tests/e2e/samba.sh"
e2e_need_tool setfacl getfacl

share=$E2E_DIR/share local=$E2E_DIR/local
mkdir -p "$share" "$local"
samba_start "$share"

e2e_mailbox "$local/EMMAIL.MBX" 1
e2e_mailbox "$local/EM000009.MBX" 6
puts=""
for n in 1 2 3 4 5 6; do
    echo "message $n" > "$local/EM00000$n.ZOL"
    puts+="put $local/EM00000$n.ZOL EM00000$n.ZOL;"
done
samba_client "$puts put $local/EMMAIL.MBX EMMAIL.MBX; put $local/EM000009.MBX EM000009.MBX;
    setmode EM000002.ZOL +r; setmode EM000003.ZOL +h; setmode EM000009.MBX +h" >/dev/null 2>&1 \
    || e2e_fail "smbclient could not fill the share"
[ "$(samba_attributes EM000002.ZOL)" = 21 ] || e2e_fail "EM000002.ZOL not read-only for smbd"
[ -w "$share/EM000002.ZOL" ] || e2e_fail "smbd changed the mode bits (map readonly)"

"$lockhold" "$share/EM000004.ZOL" 0 4 > "$E2E_DIR/lockhold.out" &
holder=$!
end=$((SECONDS + 30))
until grep -q locked "$E2E_DIR/lockhold.out" 2>/dev/null; do
    kill -0 "$holder" 2>/dev/null && ((SECONDS < end)) || e2e_fail "lockhold took no lock"
    sleep 0.05
done

export DOSDRIVE_C=$share
(cd "$share" && "$bin/zol-posttidy" --plain --yes) > "$E2E_DIR/posttidy.out" 2>&1 </dev/null
rc=$?
kill "$holder"
wait "$holder" 2>/dev/null
out=$(cat "$E2E_DIR/posttidy.out")
[ "$rc" = 3 ] || e2e_fail "posttidy exit code $rc, expected 3:
$out"
for line in "Scanning mailbox EM000009.MBX" "Scanning mailbox EMMAIL.MBX" \
    "  ERROR: cannot delete file EM000002.ZOL" \
    "  ERROR: cannot delete file EM000004.ZOL" "Deleted message 5"; do
    grep -qxF -- "$line"$'\a' <<<"$out" || grep -qxF -- "$line" <<<"$out" ||
        e2e_fail "posttidy did not show '$line':
$out"
done
for n in 1 3 6; do
    grep -qF "message $n" <<<"$out" && e2e_fail "posttidy touched message $n:
$out"
done
e2e_expect_folder "$share" \
    "EM000001.ZOL EM000002.ZOL EM000003.ZOL EM000004.ZOL EM000006.ZOL EM000009.MBX EMMAIL.MBX "
[ "$(cat "$share/EM000004.ZOL")" = "message 4" ] || e2e_fail "the locked message changed"

e2e_old_month "$local/AP011990.ZOL" 1990-01-02 "9:00 January"
e2e_old_month "$local/AP021990.ZOL" 1990-02-03 "10:00 February"
samba_client "put $local/AP011990.ZOL AP011990.ZOL" >/dev/null 2>&1 || e2e_fail "put AP011990.ZOL"
(cd "$share" && "$bin/zol-calmove" --plain --yes) > "$E2E_DIR/calmove1.out" 2>&1 </dev/null ||
    e2e_fail "calmove: $(cat "$E2E_DIR/calmove1.out")"
[ -f "$share/AP1990.ZOL" ] || e2e_fail "no year file: $(cat "$E2E_DIR/calmove1.out")"
samba_client "setmode AP1990.ZOL +s" >/dev/null 2>&1 || e2e_fail "setmode +s"
setfacl -m u:daemon:r "$share/AP1990.ZOL" || e2e_fail "setfacl"
samba_client "put $local/AP021990.ZOL AP021990.ZOL" >/dev/null 2>&1 || e2e_fail "put AP021990.ZOL"
(cd "$share" && "$bin/zol-calmove" --plain --yes) > "$E2E_DIR/calmove2.out" 2>&1 </dev/null ||
    e2e_fail "calmove: $(cat "$E2E_DIR/calmove2.out")"
grep -qF "February" "$E2E_DIR/calmove2.out" || e2e_fail "February not converted: $(cat "$E2E_DIR/calmove2.out")"
grep -qF "February" "$share/AP1990.ZOL" || e2e_fail "the year file lacks February"
attributes=$(samba_attributes AP1990.ZOL)
(( 0x$attributes & 0x04 )) || e2e_fail "the year file lost its system attribute (smbd shows $attributes)"
(( 0x$attributes & 0x20 )) || e2e_fail "the year file has no archive bit (smbd shows $attributes)"
getfacl -cp "$share/AP1990.ZOL" 2>/dev/null | grep -qx "user:daemon:r--" ||
    e2e_fail "the year file lost its ACL: $(getfacl -cp "$share/AP1990.ZOL" 2>&1)"
echo "samba share: posttidy and calmove as the PCs left the files ($(smbd --version)): ok"
