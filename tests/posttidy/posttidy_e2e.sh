# The fixture of the posttidy end-to-end tests (e2e/*.sh here): a folder
# mapped as drive C: with mailboxes and message files.  Source this after
# tests/e2e/lib.sh, with bin set (the test's first argument).
#
#   mailbox NAME NUMBER:STATUS...
#                            a mailbox file with those records
#   posttidy_messages        two mailboxes and six message files, one of
#                            them read-only; $all is the folder then
#   posttidy_start           start posttidy, wait for its question

prog=$bin/zol-posttidy
fixture=$E2E_DIR/c
mkdir -p "$fixture"
export DOSDRIVE_C=$fixture

# mailbox NAME RECORD...: the mailbox NAME in the fixture.
mailbox() { local name=$1; shift; e2e_mailbox "$fixture/$name" "$@"; }

posttidy_messages() {
    mailbox EMMAIL.MBX 123:0 124:128
    mailbox EM000002.MBX 125:127
    for n in EM000123.ZOL EM000124.ZOL EM0125.ZOL EM000126.ZOL EM000127.ZOL EMAIL.ZOL; do
        echo message > "$fixture/$n"
    done
    chmod 0444 "$fixture/EM000127.ZOL"
    all=$(e2e_folder "$fixture")
}

posttidy_start() {
    e2e_start "$fixture" "$prog"
    e2e_wait "Do you wish to do the cleanup?"
    e2e_wait "EMAIL Files Cleanup Program"
    e2e_wait "Version 4.20"
    e2e_wait "This program is used to delete all EMAIL files for which"
    e2e_wait "there is no mailbox entry."
}

# posttidy_cleanup: Y on posttidy_messages, up to the closing pause; the
# screen lines and the folder.  $after is the folder then.
posttidy_cleanup() {
    posttidy_messages
    posttidy_start
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    e2e_expect_row_start 0 "ZOL EMAIL Cleanup 4.20"
    e2e_row 0 | grep -qF "Oakfield Systems" || e2e_fail "no maker on the title bar"
    e2e_expect_row_start 3 "║   Scanning mailbox EM000002.MBX"
    e2e_expect_row_start 4 "║   Scanning mailbox EMMAIL.MBX"
    e2e_expect_row_start 5 "║                    "
    e2e_expect_row_start 6 "║   Deleting message 124"
    e2e_expect_row_start 7 "║   Deleting message 126"
    e2e_expect_row_start 8 "║   Deleting message 127"
    e2e_expect_row_start 9 "║     ERROR: cannot delete file EM000127.ZOL"
    e2e_expect_row_start 10 "║                    "
    after="EM000002.MBX EM000123.ZOL EM000127.ZOL EM0125.ZOL EMAIL.ZOL EMMAIL.MBX "
    e2e_expect_folder "$fixture" "$after"
}
