#!/usr/bin/env bash
# A fresh install from the sample distribution into C:\ZOL, once for each
# answer to the network question: every file of the copy list lands under
# its name with the source's bytes, date and time, and the resident
# programs are the variants of the network chosen.
# Usage: fresh_install.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout   # drive C: is a folder of its own for each answer

residents=(ALARM CLIP MAIL PHONE)
variant=("" "" NB IPX)

# The installed folder must hold every distribution file but the installer
# and the variants, the four resident programs under their target names,
# and the configuration made from the template.
expected=$(cd "$dist" && ls | grep -v -e '^INSTALL\.EXE$' \
    -e '^\(ALARM\|CLIP\|MAIL\|PHONE\)\(\|NB\|IPX\)\.COM$';
    for r in "${residents[@]}"; do echo "ZOL$r.COM"; done; echo ZOL.CF5)
expected=$(echo "$expected" | LC_ALL=C sort | tr '\n' ' ')

same_file() {   # same bytes and the same date and time of last write
    cmp -s "$1" "$2" || e2e_fail "$2 differs from $1"
    [ "$(stat -c %y "$1")" = "$(stat -c %y "$2")" ] ||
        e2e_fail "$2 dated $(stat -c %y "$2"), source $(stat -c %y "$1")"
}

for answer in 1 2 3; do
    c=$E2E_DIR/c$answer
    mkdir -p "$c"
    export DOSDRIVE_C=$c
    install_start
    e2e_wait "C:\\ZOL"
    install_accept_directory "ZOL directory set to:  C:\\ZOL" "Creating directory:  C:\\ZOL"
    install_to_menu
    install_choose_network "$answer"
    install_through_copy
    e2e_screen | grep -q ERROR && e2e_fail "an error during the copy"
    install_through_users
    install_decline_readme
    e2e_expect_exit 0

    e2e_expect_folder "$c/ZOL" "$expected"
    for f in "$c/ZOL"/*; do
        name=${f##*/}
        case $name in
            ZOL.CF5) [ "$(stat -c %s "$f")" = 7680 ] || e2e_fail "ZOL.CF5 is not 7680 bytes" ;;
            ZOL?*.COM)
                r=${name#ZOL}; r=${r%.COM}
                same_file "$dist/$r${variant[$answer]}.COM" "$f" ;;
            *) same_file "$dist/$name" "$f" ;;
        esac
    done
    _e2e_tmux kill-server >/dev/null 2>&1
done
echo "PASS"
