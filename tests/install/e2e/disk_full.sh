#!/usr/bin/env bash
# An install over an earlier one on a disk that fills up during a module
# (a file-size limit, with SIGXFSZ ignored so that the write just falls
# short): the module's line shows the write error, the rest of the list is
# still copied, and nothing that was there before is lost or damaged.
# Usage: disk_full.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout
# The file-size limit lies above every distribution file (the programs
# among them) but the new SHEET.MOD.
largest=$(stat -c %s "$dist"/* | sort -n | tail -1)
limit_kb=$((largest / 1024 + 64))
head -c $(((limit_kb + 100) * 1024)) /dev/urandom >"$dist/SHEET.MOD"

# The earlier installation: every product file in an older version, a
# large old SHEET.MOD, the user data and a converted configuration.
mkdir -p "$c/ZOL"
for f in "$dist"/*; do
    name=${f##*/}
    printf 'earlier version of %s\r\n' "$name" >"$c/ZOL/$name"
done
rm "$c/ZOL/INSTALL.EXE"
head -c 200000 /dev/urandom >"$c/ZOL/SHEET.MOD"
cp "$dist/ZOL.USR" "$c/ZOL/ZOL.USR"
head -c 7680 /dev/urandom >"$c/ZOL/ZOL.CF5"
touch -d @600000000 "$c/ZOL"/*
before=$E2E_DIR/before
cp -a "$c/ZOL" "$before"

install_start bash -c 'trap "" XFSZ; ulimit -f $1; exec "$0"' "$bin/zol-install" "$limit_kb"
install_accept_directory "Directory already exists"
install_to_menu
install_choose_network 2
install_through_copy
e2e_screen | grep -q "^ *║ *SHEET\.MOD     ERROR: cannot write to file" ||
    e2e_fail "no write error on the line of SHEET.MOD"
[ "$(e2e_screen | grep -c ERROR)" = 1 ] || e2e_fail "more than the one error"
install_through_users "Configure file is good"
install_decline_readme
e2e_expect_exit 3

# Every earlier file is still there; SHEET.MOD, the data files, the user
# base and the configuration are as they were; the other product files are
# the new versions, whole.
for f in "$before"/*; do
    name=${f##*/}
    [ -e "$c/ZOL/$name" ] || e2e_fail "$name was lost"
done
for name in SHEET.MOD ZOL.MAC ZOL.USR ZOL.CF5 LETTER.TP MEMO.TP REPORT.TP COUNTRY.ZOL \
    HOLIDAY.ZOL PRINTER.ZOL; do
    cmp -s "$before/$name" "$c/ZOL/$name" || e2e_fail "$name changed"
    [ "$(stat -c %Y "$c/ZOL/$name")" = 600000000 ] || e2e_fail "$name has a new date"
done
for name in ZOL.COM ZOLDEF.CF5 README.DOC CALMOVE.EXE TASKS.MOD WORDS.MOD BASE.KER ALARMNB.COM; do
    target=$name
    [ "$name" = ALARMNB.COM ] && target=ZOLALARM.COM
    cmp -s "$dist/$name" "$c/ZOL/$target" || e2e_fail "$target was not replaced by the new $name"
done
# No temporary file is left beside the targets.
extra=$(cd "$c/ZOL" && ls | grep -v -x -F "$(cd "$before" && ls; echo ZOLALARM.COM; \
    echo ZOLCLIP.COM; echo ZOLMAIL.COM; echo ZOLPHONE.COM)")
[ -z "$extra" ] || e2e_fail "files left behind: $extra"
echo "PASS"
