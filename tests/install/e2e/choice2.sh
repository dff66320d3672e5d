#!/usr/bin/env bash
# Choice 2 over an installation of version 4.20 with a user base in the old
# format: the old modules (*.BIN) and ZOL.CFG go from every user directory
# and the install directory, a read-only module stays with its error line,
# nothing else is touched, and the user base is upgraded on the way (its
# bytes built here independently).
# Usage: choice2.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout

mkdir -p "$c/ZOL" "$c/USERS/ANN" "$c/USERS/ZED"
printf '\xeb\x0e\x90ZOL4K\0\0\0\0\0\0\0\0old main program\r\n' >"$c/ZOL/ZOL.COM"
{
    printf '\xd5\x5d'; e2e_le16 2; printf '\x01\x00\x02\x00........'
    e2e_user_record ZED 'C:\USERS\ZED\' "aux" '\377'
    e2e_user_record ANN 'C:\USERS\ANN\' "" '\377'
} >"$c/ZOL/ZOL.USR"
{
    printf '\x19\x80'; e2e_le16 2; printf '\0\0\x02\x00'; e2e_zeros 24
    e2e_user_record ANN 'C:\USERS\ANN\' "" ''
    e2e_user_record ZED 'C:\USERS\ZED\' "aux" ''
} >"$E2E_DIR/ZOL.USR"
for f in ANN/OLD2.BIN ANN/OLD1.BIN ANN/ZOL.CFG ANN/ZOL.CF5 ANN/DATA.ZOL ANN/EMAIL.ZOL \
         ZED/LOCKED.BIN ZED/ZOL.CFG; do
    printf 'file %s' "$f" >"$c/USERS/$f"
done
chmod 444 "$c/USERS/ZED/LOCKED.BIN"
printf 'module' >"$c/ZOL/MAIN.BIN"
printf 'old configuration' >"$c/ZOL/ZOL.CFG"
printf 'notes' >"$c/ZOL/NOTES.TXT"

install_start
install_accept_directory "Directory already exists" "ZOL version 4.20 found"
install_to_menu
e2e_keys 2
e2e_wait "Checking global directory"
e2e_wait "Hit any key to continue, ESC to abort"
want="Removing old ZOL files...


Reading user-base file ZOL.USR

Checking user ANN
  Deleting old module OLD1.BIN
  Deleting old module OLD2.BIN
  Deleting old configuration

Checking user ZED
  Deleting old module LOCKED.BIN
  ERROR: cannot delete file
  Deleting old configuration

Checking global directory
  Deleting old module MAIN.BIN
  Deleting old configuration"
screen=$(e2e_screen)
got=$(echo "$screen" | sed -n '4,22p' | sed 's/^║    //; s/ *║$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
[ "$got" = "$want" ] || e2e_fail "choice 2 shows
$got"
echo "$screen" | sed -n 1p | grep -q '^ZOL Install 4.90' || e2e_fail "no title bar"
e2e_keys Enter
# The module that could not be deleted is an error line: exit code 3.
e2e_expect_exit 3

e2e_expect_folder "$c/USERS/ANN" "DATA.ZOL EMAIL.ZOL ZOL.CF5 "
e2e_expect_folder "$c/USERS/ZED" "LOCKED.BIN "
e2e_expect_folder "$c/ZOL" "NOTES.TXT ZOL.COM ZOL.USR "
for f in ANN/DATA.ZOL ANN/EMAIL.ZOL ANN/ZOL.CF5 ZED/LOCKED.BIN; do
    [ "$(cat "$c/USERS/$f")" = "file $f" ] || e2e_fail "$f was changed"
done
e2e_expect_bytes "$E2E_DIR/ZOL.USR" "$c/ZOL/ZOL.USR"
echo "PASS"
