# Steps shared by the install end-to-end tests.  Source this after
# tests/e2e/lib.sh, with bin and src set (the test's arguments).  Each step
# is short and ends where a test may look at the screen before the next.
#
#   install_layout           the sample distribution in $dist (drive A:) and
#                            $c for drive C: (not created here)
#   install_start [CMD...]   start the installer (or CMD) in $dist, wait for
#                            the directory field
#   install_accept_directory [TEXT...]
#                            Enter at the field, wait for each TEXT, then
#                            for the pause
#   install_to_menu          leave the pause, wait for "Your choice:"
#   install_choose_network N choice 1, answer N to the network question,
#                            wait for the PROGRAM disk prompt
#   install_through_copy     insert the disk, wait for the pause after the
#                            copy list
#   install_through_users [TEXT...]
#                            leave the pause, wait for the global directory,
#                            for each TEXT, then for the pause
#   install_to_readme        leave the pause, wait for the view question
#   install_decline_readme   install_to_readme, then N to both questions
#
# Bytes of the user base (for the tests of an upgrade):
#   e2e_user_record and the other byte writers of tests/e2e/lib.sh

install_pause="Hit any key to continue, ESC to abort"

install_layout() {
    dist=$E2E_DIR/dist
    c=$E2E_DIR/c
    "$src/tools/make-distribution" "$bin" "$dist" || e2e_fail "make-distribution failed"
    export DOSDRIVE_A=$dist DOSDRIVE_C=$c
}

install_start() {
    if [ $# -eq 0 ]; then set -- "$bin/zol-install"; fi
    e2e_start "$dist" "$@"
    e2e_wait "Enter directory in which to install ZOL:"
}

install_accept_directory() {
    local text
    e2e_keys Enter
    for text in "$@"; do e2e_wait "$text"; done
    e2e_wait "$install_pause"
}

install_to_menu() {
    e2e_keys Enter
    e2e_wait "Your choice:"
}

install_choose_network() {
    e2e_keys 1
    e2e_wait "Your selection:"
    e2e_keys "$1"
    e2e_wait "Please insert ZOL PROGRAM disk"
}

install_through_copy() {
    e2e_keys Enter
    e2e_wait "WORDS.MOD"
    e2e_wait "$install_pause"
}

install_through_users() {
    local text
    e2e_keys Enter
    e2e_wait "Checking global directory"
    for text in "$@"; do e2e_wait "$text"; done
    e2e_wait "$install_pause"
}

install_to_readme() {
    e2e_keys Enter
    e2e_wait "Do you wish to view README.DOC file now? (Y/N)"
}

install_decline_readme() {
    install_to_readme
    e2e_keys n
    e2e_wait "Do you wish to print README.DOC? (Y/N)"
    e2e_keys n
}

# ---- bytes ----
