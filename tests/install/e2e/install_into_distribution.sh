#!/usr/bin/env bash
# An empty directory field, run from the root of drive A: the distribution
# folder is the install directory, so every file of the list is copied
# onto itself.  Each distribution file keeps its bytes, date and time; the
# four resident programs and ZOL.CF5 are added, and nothing else.
# Usage: install_into_distribution.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout
orig=$E2E_DIR/orig
cp -a "$dist" "$orig" || e2e_fail "cannot keep a copy of the distribution"
mkdir -p "$c"

install_start
e2e_keys End BSpace BSpace BSpace BSpace BSpace BSpace Enter
e2e_wait "ZOL directory set to:  A:\\"
e2e_wait "ZOL version 4.90 found"
e2e_wait "Hit any key to continue, ESC to abort"
e2e_screen | grep -q -e "Directory already exists" -e "Creating directory" &&
    e2e_fail "the root was searched or created"
install_to_menu
install_choose_network 1
install_through_copy
e2e_screen | grep -q ERROR && e2e_fail "an error during the copy"
install_through_users
e2e_screen | grep -q "Creating new configure file" || e2e_fail "no ZOL.CF5 made"
install_decline_readme
e2e_expect_exit 0

for f in "$orig"/*; do
    name=${f##*/}
    cmp -s "$f" "$dist/$name" || e2e_fail "$name changed"
    [ "$(stat -c %y "$f")" = "$(stat -c %y "$dist/$name")" ] ||
        e2e_fail "$name dated $(stat -c %y "$dist/$name"), before $(stat -c %y "$f")"
done
for r in ALARM CLIP MAIL PHONE; do
    cmp -s "$dist/$r.COM" "$dist/ZOL$r.COM" || e2e_fail "ZOL$r.COM is not $r.COM"
done
[ "$(stat -c %s "$dist/ZOL.CF5")" = 7680 ] || e2e_fail "ZOL.CF5 is not 7680 bytes"
expected=$( (cd "$orig" && ls; printf '%s\n' ZOLALARM.COM ZOLCLIP.COM ZOLMAIL.COM ZOLPHONE.COM ZOL.CF5) |
    LC_ALL=C sort | tr '\n' ' ')
e2e_expect_folder "$dist" "$expected"
[ -z "$(ls -A "$c")" ] || e2e_fail "something was written to C:"
echo "PASS"
