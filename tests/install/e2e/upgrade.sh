#!/usr/bin/env bash
# Choice 1 over an installation of version 4.30: a user base in the old
# format, old configuration files of versions 4.11, 4.22 and 4.30, old
# mailboxes.  Every converted file is checked byte for byte against bytes
# built here from the rules of the formats (printf and dd, not the
# installer's code).
# Usage: upgrade.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout
exp=$E2E_DIR/expected

# Bytes: e2e_user_record in install_e2e.sh, the writers in tests/e2e/lib.sh.

# ---- old configurations ----
# Offsets of the settings in the old layouts and in ZOL.CF5:
# "new:old411:old420:width"; the fields of layout 4.20 alone below.
fields="22:28:36:1 23:31:39:2 25:33:41:1 26:35:43:2 28:37:45:2 80:29:37:1 81:30:38:1
        82:34:42:1 83:39:47:2 85:41:49:2 112:71:79:1 113:72:80:1 114:73:81:1 115:74:82:1
        116:75:83:2"
strings="88:47:55 118:77:85 146:105:113 174:133:141 202:161:169"

# old_config FILE VERSION-BYTES LENGTH SEED TAG: LENGTH bytes of a pattern
# without zeros, the signature "ZOL" with the version, and five strings
# "TAG n" at the layout's string offsets (layout by LENGTH: 211 or 201).
old_config() {
    local file=$1 version=$2 length=$3 seed=$4 tag=$5 i bytes="" s n=1
    for ((i = 0; i < length; i++)); do bytes+=$(printf '\\%03o' $((1 + (i * 13 + seed) % 127))); done
    printf "$bytes" >"$file"
    e2e_put "$file" 3 "ZOL$version"
    for s in $strings; do
        IFS=: read -r _ o411 o420 <<<"$s"
        e2e_put "$file" $([ "$length" = 211 ] && echo "$o411" || echo "$o420") "$tag $n\\0"
        n=$((n + 1))
    done
}

# expected_cf5 OLD LAYOUT MINOR TAG OUT: the template with zeroed gaps and
# the settings of OLD (none when OLD is empty).
expected_cf5() {
    local old=$1 layout=$2 minor=$3 tag=$4 out=$5 f s n=1
    cp "$template" "$out"
    e2e_put "$out" 48 "$(printf '\\0%.0s' {1..32})"
    e2e_put "$out" 232 "$(printf '\\0%.0s' {1..280})"
    [ -n "$old" ] || return 0
    for f in $fields; do
        IFS=: read -r to o411 o420 width <<<"$f"
        e2e_copy_bytes "$old" $([ "$layout" = 411 ] && echo "$o411" || echo "$o420") "$out" "$to" "$width"
    done
    if [ "$layout" = 411 ]; then
        e2e_put "$out" 30 '\x05\x00\x05\x01\x00'
        e2e_put "$out" 87 '\x01'
    else
        e2e_copy_bytes "$old" 195 "$out" 30 4
        if [ "$minor" -ge 22 ]; then e2e_copy_bytes "$old" 199 "$out" 34 1; else e2e_put "$out" 34 '\x00'; fi
        if [ "$minor" -ge 30 ]; then e2e_copy_bytes "$old" 200 "$out" 87 1; else e2e_put "$out" 87 '\x01'; fi
    fi
    for s in $strings; do
        e2e_put "$out" "${s%%:*}" "$tag $n\\0"
        n=$((n + 1))
    done
}
mkdir -p "$c/ZOL" "$exp"
for u in ALICE BOB CAROL DAVE MARY; do mkdir -p "$c/USERS/$u"; done

# ---- the earlier installation ----
printf '\xeb\x0e\x90ZOL4U\0\0\0\0\0\0\0\0old main program\r\n' >"$c/ZOL/ZOL.COM"

# Old user base, stored out of name order; junk behind every NUL and in
# bytes 112-127, which the upgrade clears.
users=(MARY BOB ALICE DAVE CAROL)
{
    printf '\xd5\x5d'; e2e_le16 ${#users[@]}; printf '\x34\x12\x78\x56JUNKJUNK'
    for u in "${users[@]}"; do e2e_user_record "$u" "C:\\USERS\\$u\\" "aux of $u" '\252'; done
} >"$c/ZOL/ZOL.USR"
{
    printf '\x19\x80'; e2e_le16 ${#users[@]}; printf '\0\0\x78\x56'; e2e_zeros 24
    for u in ALICE BOB CAROL DAVE MARY; do e2e_user_record "$u" "C:\\USERS\\$u\\" "aux of $u" ''; done
} >"$exp/ZOL.USR"

# Old configurations: ALICE 4.30, BOB 4.22, MARY 4.11 (text form), the
# install directory 4.11 (numeric form); CAROL has a ZOL.CF5 already, DAVE
# none at all.
old_config "$c/USERS/ALICE/ZOL.CFG" '4U' 201 3 ALICE
old_config "$c/USERS/BOB/ZOL.CFG" '4M' 201 7 BOB
old_config "$c/USERS/MARY/ZOL.CFG" '4B' 211 11 MARY
old_config "$c/ZOL/ZOL.CFG" '\x04\x0b' 211 17 GLOBAL
old_config "$c/USERS/CAROL/ZOL.CFG" '4U' 201 19 CAROL
printf 'converted before' >"$c/USERS/CAROL/ZOL.CF5"

# Old mailboxes: MARY's and the install directory's get the new name;
# BOB already has a new one, so both of his stay as they are.
printf 'mail of MARY' >"$c/USERS/MARY/EMAIL.ZOL"
printf 'global mail' >"$c/ZOL/EMAIL.ZOL"
printf 'old mail of BOB' >"$c/USERS/BOB/EMAIL.ZOL"
printf 'new mail of BOB' >"$c/USERS/BOB/EMMAIL.MBX"

template=$dist/ZOLDEF.CF5
expected_cf5 "$c/USERS/ALICE/ZOL.CFG" 420 30 ALICE "$exp/ALICE.CF5"
expected_cf5 "$c/USERS/BOB/ZOL.CFG" 420 22 BOB "$exp/BOB.CF5"
expected_cf5 "$c/USERS/MARY/ZOL.CFG" 411 11 MARY "$exp/MARY.CF5"
expected_cf5 "$c/ZOL/ZOL.CFG" 411 11 GLOBAL "$exp/GLOBAL.CF5"
expected_cf5 "" 0 0 "" "$exp/PLAIN.CF5"
cp -a "$c" "$E2E_DIR/before"

# ---- the run ----
install_start
install_accept_directory "Directory already exists" "ZOL version 4.30 found"
install_to_menu
install_choose_network 1
install_through_copy
install_through_users
screen=$(e2e_screen)
# The walk in name order, as the work window shows it at the end (its
# first lines have scrolled away).
want_walk="Checking user ALICE
  Creating new configure file

Checking user BOB
  Creating new configure file

Checking user CAROL
  Configure file is good

Checking user DAVE
  Creating new configure file

Checking user MARY
  Creating new configure file

Checking global directory
  Creating new configure file"
got_walk=$(echo "$screen" | sed -n '4,22p' | sed 's/^║    //; s/ *║$//' | sed '/./,$!d')
[ "$got_walk" = "$want_walk" ] || e2e_fail "the walk shows
$got_walk"
echo "$screen" | grep -q ERROR && e2e_fail "an error during the upgrade"
install_decline_readme
e2e_expect_exit 0

# ---- the files ----
e2e_expect_bytes "$exp/ZOL.USR" "$c/ZOL/ZOL.USR"
e2e_expect_bytes "$exp/ALICE.CF5" "$c/USERS/ALICE/ZOL.CF5"
e2e_expect_bytes "$exp/BOB.CF5" "$c/USERS/BOB/ZOL.CF5"
e2e_expect_bytes "$exp/MARY.CF5" "$c/USERS/MARY/ZOL.CF5"
e2e_expect_bytes "$exp/GLOBAL.CF5" "$c/ZOL/ZOL.CF5"
e2e_expect_bytes "$exp/PLAIN.CF5" "$c/USERS/DAVE/ZOL.CF5"
[ "$(cat "$c/USERS/CAROL/ZOL.CF5")" = "converted before" ] || e2e_fail "CAROL's ZOL.CF5 was changed"
# The old configurations stay.
for f in USERS/ALICE/ZOL.CFG USERS/BOB/ZOL.CFG USERS/MARY/ZOL.CFG USERS/CAROL/ZOL.CFG ZOL/ZOL.CFG; do
    e2e_expect_bytes "$E2E_DIR/before/$f" "$c/$f"
done
[ "$(cat "$c/USERS/MARY/EMMAIL.MBX")" = "mail of MARY" ] || e2e_fail "MARY's mailbox"
[ "$(cat "$c/ZOL/EMMAIL.MBX")" = "global mail" ] || e2e_fail "the global mailbox"
[ ! -e "$c/USERS/MARY/EMAIL.ZOL" ] && [ ! -e "$c/ZOL/EMAIL.ZOL" ] || e2e_fail "EMAIL.ZOL left"
[ "$(cat "$c/USERS/BOB/EMAIL.ZOL")" = "old mail of BOB" ] || e2e_fail "BOB's old mailbox"
[ "$(cat "$c/USERS/BOB/EMMAIL.MBX")" = "new mail of BOB" ] || e2e_fail "BOB's new mailbox"
[ "$(ls "$c/USERS/ALICE" "$c/USERS/DAVE" | tr '\n' ' ')" = \
  "$c/USERS/ALICE: ZOL.CF5 ZOL.CFG  $c/USERS/DAVE: ZOL.CF5 " ] || e2e_fail "other files in ALICE's or DAVE's folder"
echo "PASS"
