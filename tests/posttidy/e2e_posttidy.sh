#!/usr/bin/env bash
# posttidy run in an 80x25 terminal on a fixture folder mapped as drive C:.
# Usage: e2e_posttidy.sh PROGRAM SOURCE_DIR SCENARIO
#   cleanup   answer Y: the screen lines, the closing pause, exit 0, the folder
#   no        answer N: nothing deleted, exit 0
#   escape    ESC at the question: user abort, exit 1
#   ctrlc     Ctrl-C at the question: user abort, exit 1
#   pause     ESC at the closing pause: the cleanup is done, exit 1
#   limit     2049 numbers in use: fatal end, nothing deleted, exit 1
#   partial   a mailbox short of its records: reported, nothing deleted, exit 0
set -uo pipefail
prog=$1 src=$2 scenario=$3
. "$src/tests/e2e/lib.sh"

fixture=$E2E_DIR/c
mkdir -p "$fixture"
export DOSDRIVE_C=$fixture

# mailbox NAME NUMBER:STATUS...  writes a mailbox file with those records
# (little-endian; the bytes that are not read are zero).
mailbox() {
    local name=$1 r n s out=""
    shift
    printf -v out '\\x00\\x00\\x%02x\\x%02x%s' $(($# & 255)) $(($# >> 8 & 255)) "$Z12"
    for r in "$@"; do
        n=${r%%:*} s=${r##*:}
        printf -v r '\\x%02x\\x%02x\\x%02x\\x%02x%s\\x%02x%s' $((n & 255)) $((n >> 8 & 255)) \
            $((n >> 16 & 255)) $((n >> 24 & 255)) "$Z6" "$s" "$Z55"
        out+=$r
    done
    printf "$out" > "$fixture/$name"
}
printf -v Z6 '\\x00%.0s' {1..6}
printf -v Z12 '\\x00%.0s' {1..12}
printf -v Z55 '\\x00%.0s' {1..55}

folder() { (cd "$fixture" && LC_ALL=C ls | tr '\n' ' '); }

# Screen row ROW (0-based) must start with TEXT.
expect_row() {
    local row=$1 text=$2 got
    got=$(e2e_screen | sed -n "$((row + 1))p")
    [[ "$got" == "$text"* ]] || e2e_fail "row $row is '$got', expected '$text...'"
}

expect_folder() {
    local got
    got=$(folder)
    [ "$got" = "$1" ] || e2e_fail "folder holds '$got', expected '$1'"
}

start() {
    e2e_start "$fixture" "$prog"
    e2e_wait "Do you wish to do the cleanup?"
    e2e_wait "EMAIL Files Cleanup Program"
    e2e_wait "Version 4.20"
    e2e_wait "This program is used to delete all EMAIL files for which"
    e2e_wait "there is no mailbox entry."
}

case $scenario in
cleanup|pause|no|escape|ctrlc)
    mailbox EMMAIL.MBX 123:0 124:128
    mailbox EM000002.MBX 125:127
    for n in EM000123.ZOL EM000124.ZOL EM0125.ZOL EM000126.ZOL EM000127.ZOL EMAIL.ZOL; do
        echo message > "$fixture/$n"
    done
    chmod 0444 "$fixture/EM000127.ZOL"
    all=$(folder)
    start
    ;;
esac

case $scenario in
cleanup|pause)
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    expect_row 0 "ZOL EMAIL Cleanup 4.20"
    e2e_screen | sed -n 1p | grep -qF "Oakfield Systems" || e2e_fail "no maker on the title bar"
    expect_row 3 "║   Scanning mailbox EM000002.MBX"
    expect_row 4 "║   Scanning mailbox EMMAIL.MBX"
    expect_row 5 "║                    "
    expect_row 6 "║   Deleting message 124"
    expect_row 7 "║   Deleting message 126"
    expect_row 8 "║   Deleting message 127"
    expect_row 9 "║     ERROR: cannot delete file EM000127.ZOL"
    expect_row 10 "║                    "
    after="EM000002.MBX EM000123.ZOL EM000127.ZOL EM0125.ZOL EMAIL.ZOL EMMAIL.MBX "
    expect_folder "$after"
    if [ "$scenario" = cleanup ]; then
        e2e_keys Enter
        e2e_expect_exit 0
    else
        e2e_keys Escape
        e2e_expect_exit 1
        e2e_wait "Program terminated by user"
        expect_row 0 "Program terminated by user"
    fi
    expect_folder "$after"
    ;;
no)
    e2e_keys x Enter n
    e2e_expect_exit 0
    expect_folder "$all"
    ;;
ctrlc)
    e2e_keys C-c
    e2e_expect_exit 1
    expect_row 0 "Program terminated by user"
    expect_folder "$all"
    ;;
escape)
    e2e_keys Escape
    e2e_expect_exit 1
    expect_row 0 "Program terminated by user"
    expect_folder "$all"
    ;;
limit)
    # 2048 numbers over two mailboxes (1024 each, the same numbers), then one more.
    recs=()
    for ((n = 1; n <= 1024; n++)); do recs+=("$n:0"); done
    mailbox EM000001.MBX "${recs[@]}"
    mailbox EM000002.MBX "${recs[@]}"
    mailbox EM000003.MBX 7:128 2000:0
    echo message > "$fixture/EM000009.ZOL"
    echo message > "$fixture/EM002001.ZOL"
    all=$(folder)
    start
    e2e_keys Y
    e2e_expect_exit 1
    expect_row 0 "Maximum # messages exceeded"
    expect_folder "$all"
    ;;
partial)
    # The header promises two records; the file holds one.
    mailbox EM000001.MBX 5:0
    printf '\x02' | dd of="$fixture/EM000001.MBX" bs=1 seek=2 conv=notrunc status=none
    echo message > "$fixture/EM000005.ZOL"
    echo message > "$fixture/EM000006.ZOL"
    all=$(folder)
    start
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    expect_row 3 "║   Scanning mailbox EM000001.MBX"
    expect_row 4 "║     ERROR: cannot read record in file EM000001.MBX"
    expect_row 5 "║                    "
    expect_row 6 "║     ERROR: mailbox not read in full, no message deleted"
    expect_row 7 "║                    "
    e2e_screen | grep -qF "Deleting" && e2e_fail "a message was deleted"
    e2e_keys Enter
    e2e_expect_exit 0
    expect_folder "$all"
    ;;
*)
    e2e_fail "unknown scenario $scenario"
    ;;
esac
echo "posttidy e2e $scenario: ok"
