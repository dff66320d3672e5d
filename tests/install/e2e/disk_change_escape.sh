#!/usr/bin/env bash
# ESC at the disk change: the program ends as the user's abort, the files
# of the first disk stay installed, nothing of the PROGRAM disk is copied
# and the configuration and user base steps do not run.
# Usage: disk_change_escape.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout
mkdir -p "$c"

install_start
install_accept_directory
install_to_menu
install_choose_network 2
e2e_keys Escape
e2e_expect_exit 1
[ "$(e2e_screen | head -1 | sed 's/ *$//')" = "Program terminated by user" ] ||
    e2e_fail "not the user's abort"

got=$(cd "$c/ZOL" && ls | wc -l)
[ "$got" = 36 ] || e2e_fail "$got files installed, expected the 36 of the first disk"
for name in ZOL.MAC ZOL.USR ZOLDEF.CF5 README.DOC CALMOVE.EXE POSTTIDY.EXE WORDS.HLP PRINTER.ZOL; do
    cmp -s "$dist/$name" "$c/ZOL/$name" || e2e_fail "$name not installed"
done
for name in ZOL.COM ZOLALARM.COM BASE.KER WORDS.MOD ZOL.CF5; do
    [ -e "$c/ZOL/$name" ] && e2e_fail "$name is there"
done
echo "PASS"
