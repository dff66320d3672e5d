#!/usr/bin/env bash
# The README steps after choice 1: the viewer's pages (19 lines, a run of
# empty lines as a page break, a long line wrapped, a percent sign shown
# as it is), then the copy to a file named in the field and, in a second
# run, to the default LPT1 (a host file here).
# Usage: readme.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"
export LC_ALL=C.UTF-8   # screen rows are cut by characters, not bytes

install_layout
export DOSDEVICE_LPT1=$E2E_DIR/printer
mkdir -p "$c"

long=$(printf 'long line %.0s0123456789' {1..9})
long=${long:0:100}
lines=()
for i in $(seq -w 1 19); do lines+=("Line $i"); done
lines+=("Line 20: 100% %d %s %n" "" "Line 22" "" "" "" "Line 26 after a blank run" "$long" "Last line")
printf '%s\r\n' "${lines[@]}" >"$dist/README.DOC"

# The viewer's window (screen rows 2-21, columns 4-78), trailing blank
# rows and blanks dropped.
window() {
    e2e_screen | sed -n '3,22p' | while IFS= read -r row; do
        row=${row:4:75}
        echo "${row%"${row##*[! ]}"}"
    done | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
expect_page() {
    local got
    got=$(window)
    [ "$got" = "$1" ] || e2e_fail "page shows
$got
expected
$1"
}

install_until_readme() {
    install_start
    install_accept_directory "ZOL directory set to:"
    install_to_menu
    install_choose_network 1
    install_through_copy
    install_through_users
    install_to_readme
}

# ---- first run: view, then print to a file ----
install_until_readme
e2e_keys y
e2e_wait "Line 19"
e2e_wait "Hit any key to continue, ESC to abort"
expect_page "$(printf 'Line %s\n' $(seq -w 1 19))"
e2e_keys Enter
e2e_wait "Line 22"
e2e_wait "Hit any key to continue, ESC to abort"
expect_page "Line 20: 100% %d %s %n

Line 22"
e2e_keys Enter
e2e_wait "Last line"
e2e_wait "Hit any key to continue, ESC to abort"
expect_page "Line 26 after a blank run
${long:0:75}
${long:75}
Last line"
e2e_keys Enter
e2e_wait "Do you wish to print README.DOC? (Y/N)"
e2e_keys y
e2e_wait "Enter output device or file (LPT1,LPT2,LPT3...): LPT1"
e2e_keys DC DC DC DC
e2e_type "readme.prn"
e2e_wait "(LPT1,LPT2,LPT3...): README.PRN"
e2e_keys Enter
e2e_wait "Printing..."
e2e_wait "Hit any key to continue, ESC to abort"
e2e_screen | grep -q -e "Error writing" -e "Cannot open" && e2e_fail "the copy failed"
e2e_keys Enter
e2e_expect_exit 0
# A bare name lands in the current directory: the distribution folder.
cmp -s "$dist/README.DOC" "$dist/README.PRN" || e2e_fail "README.PRN differs from README.DOC"
[ ! -e "$E2E_DIR/printer" ] || e2e_fail "the printer was used"
_e2e_tmux kill-server >/dev/null 2>&1

# ---- second run: no viewing, print to the default LPT1 ----
install_until_readme
e2e_keys n
e2e_wait "Do you wish to print README.DOC? (Y/N)"
e2e_screen | grep -q "Hit any key" && e2e_fail "a pause after N"
e2e_keys y
e2e_wait "Enter output device or file (LPT1,LPT2,LPT3...): LPT1"
e2e_keys Enter
e2e_wait "Printing..."
e2e_wait "Hit any key to continue, ESC to abort"
e2e_keys Enter
e2e_expect_exit 0
cmp -s "$dist/README.DOC" "$E2E_DIR/printer" || e2e_fail "the printer got other bytes"
echo "PASS"
