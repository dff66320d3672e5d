# End-to-end test helpers: run a built program in a real 80x25 terminal
# (a tmux server of the test's own), type at it and read its screen.
# Source this file; every function fails the test (exit 1) with the screen
# shown when what it waits for does not come.
#
# A scenario is one script, tests/<folder>/e2e/<name>.sh, registered by
# CMake as the test <group>_e2e_<name> (the group: the folder's name, or
# terminal for platform/bios) and called with the directory of the built
# programs, the source dir and the folder's own arguments.  The folder's
# fixture, if it has one, is <group>_e2e.sh beside e2e/.
#
#   e2e_start DIR CMD...     start CMD with working directory DIR (ending the
#                            program of an earlier e2e_start)
#   e2e_wait TEXT [SECS]     wait until TEXT is on the screen
#   e2e_wait_gone TEXT [SECS]
#   e2e_keys KEY...          tmux send-keys (e.g. y Enter Escape C-c)
#   e2e_type TEXT            type TEXT literally
#   e2e_screen               print the screen (80x25)
#   e2e_screen_colours       print it with its escape sequences
#   e2e_wait_exit [SECS]     wait for the program's end, print its exit code
#   e2e_expect_exit CODE [SECS]
#   e2e_fail MESSAGE
#   e2e_row N                print screen row N (0-24)
#   e2e_row_colours N        print row N with its escape sequences
#   e2e_display FORMAT       tmux display -p FORMAT of the pane
#                            (e.g. #{cursor_x},#{cursor_y} #{cursor_flag})
#   e2e_expect_row N TEXT    row N is TEXT (trailing blanks ignored)
#   e2e_expect_row_start N TEXT
#                            row N begins with TEXT
#   e2e_ms                   the time in milliseconds (for short spans)
#
# Folders and bytes:
#   e2e_folder DIR           the names in DIR, hidden ones too, in byte
#                            order, each followed by a blank
#   e2e_expect_folder DIR NAMES
#   e2e_expect_bytes WANT GOT
#                            file GOT holds the bytes of file WANT
#   e2e_le16 N               N as two little-endian bytes on standard output
#   e2e_zeros COUNT          COUNT zero bytes on standard output
#   e2e_put FILE OFFSET FORMAT
#                            the bytes of printf FORMAT over FILE at OFFSET
#   e2e_put8 FILE OFFSET N, e2e_put16 FILE OFFSET N
#   e2e_put_text FILE OFFSET TEXT
#   e2e_copy_bytes FROM FROM_OFFSET TO TO_OFFSET COUNT
#   e2e_mailbox FILE RECORD...
#                            a mailbox of the RECORDs, each NUMBER or
#                            NUMBER:STATUS (status 0 without it)
#   e2e_old_month FILE DATE LINE... [-- DATE LINE...]
#                            an old month file, one day block per DATE
#                            (YYYY-MM-DD)
#   e2e_year_header FILE YEAR RECORD_COUNT
#                            a year file's header alone (1024 bytes)
#   e2e_year_index FILE I RECORD
#                            day index entry I (0-365) names RECORD
#   e2e_day_record FILE N DATE FIRST SLOT...
#                            record slot N (from 1) a day record of DATE
#                            (YYYY-MM-DD), its list from FIRST, the
#                            five-minute SLOTs busy; the file grows to it
#   e2e_appointment FILE N DATE HOUR MINUTE FLAGS NEXT TEXT
#                            record slot N an appointment from HOUR:MINUTE
#                            to the same time, the list going on at NEXT
#   e2e_userbase_header old|new COUNT
#                            a user base's header on standard output: the
#                            old format's 16 bytes or the new one's 32, the
#                            magic, COUNT, the other bytes zero
#   e2e_user_record NAME DIRECTORY [AUX [FILL]]
#                            a 128-byte user record on standard output,
#                            FILL (an octal escape for tr, e.g. '\377';
#                            zeros without it) behind each text's NUL
#
# Plain mode (through pipes, no terminal):
#   e2e_plain DIR INPUT CMD...
#                            run CMD in DIR with the bytes of printf INPUT on
#                            standard input; $E2E_DIR/out and err receive its
#                            output, E2E_RC its exit code (124: it hung)
#   e2e_expect_lines FILE LINE...
#                            FILE holds the LINEs in this order (others may
#                            stand between them)
#   e2e_snapshot DIR         every file below DIR with its size, modes,
#                            modification time (ns) and checksum
#
# While a file is written whole (needs strace: e2e_need_tool strace):
#   e2e_at_temp DIR GLOB HOOK CMD...
#                            run CMD held for a few seconds at its first
#                            fsync (the commit of the first file it writes
#                            whole; strace delays it; E2E_HOLD_WHEN=K: the
#                            K-th fsync instead); as soon as a name
#                            matching GLOB (a temporary file) appears in DIR,
#                            call HOOK with its path and CMD's pid, then wait
#                            for CMD: E2E_RC receives its exit code,
#                            $E2E_DIR/out and err its output (standard
#                            input: none).
#                            A name that never comes fails the test.
#
# Tools:
#   e2e_need_tool TOOL...    skip the test (exit 77) when a TOOL is missing;
#                            tmux is checked here for every test
#   e2e_skip REASON          skip the test (exit 77)
#
# Environment of the program: TERM (default screen), LANG=C.UTF-8 (the
# caller's LC_ALL and LC_CTYPE unset, in e2e_plain's runs too), and
# whatever the caller exports (DOSDRIVE_C ...).  E2E_COLS and E2E_ROWS give
# another terminal size than 80x25 for the next e2e_start.

e2e_skip() {
    echo "SKIP: $*"
    exit 77
}

e2e_need_tool() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
    done
}

e2e_need_tool tmux

# The caller's locale does not count: a test that wants another sets it.
unset LC_ALL LC_CTYPE
export LANG=C.UTF-8

E2E_SOCKET="zol-e2e-$$-$RANDOM"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zol-e2e.XXXXXX")
E2E_TIMEOUT=${E2E_TIMEOUT:-30}

_e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

_e2e_cleanup() {
    _e2e_tmux kill-server >/dev/null 2>&1 || true
    rm -rf "$E2E_DIR"
}
trap _e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    e2e_screen >&2 || true
    echo "----------------" >&2
    exit 1
}

e2e_start() {
    local dir=$1; shift
    local quoted="" a
    for a in "$@"; do quoted+=" $(printf '%q' "$a")"; done
    rm -f "$E2E_DIR/status"
    # A program of an earlier e2e_start in the same test ends here; the new
    # one gets a server of its own (the old one may take a moment to go).
    _e2e_tmux kill-server >/dev/null 2>&1 || true
    E2E_SOCKET="zol-e2e-$$-$RANDOM"
    # The wrapper records the exit code and keeps the pane open, so the
    # screen the program left behind can still be read.
    _e2e_tmux new-session -d -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" -s e2e -c "$dir" \
        "export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${E2E_TERM:-screen};$quoted; echo \$? > '$E2E_DIR/status'; exec sleep 3600" \
        || e2e_fail "tmux did not start"
    _e2e_tmux set-option -g status off >/dev/null
    _e2e_tmux resize-window -t e2e -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" >/dev/null 2>&1 || true
}

e2e_screen() { _e2e_tmux capture-pane -p -t e2e; }
e2e_screen_colours() { _e2e_tmux capture-pane -p -e -t e2e; }
e2e_row() { _e2e_tmux capture-pane -p -t e2e -S "$1" -E "$1"; }
e2e_row_colours() { _e2e_tmux capture-pane -p -e -t e2e -S "$1" -E "$1"; }
e2e_display() { _e2e_tmux display-message -p -t e2e "$1"; }

e2e_wait() {
    local text=$1 secs=${2:-$E2E_TIMEOUT} end=$((SECONDS + ${2:-$E2E_TIMEOUT}))
    while ((SECONDS <= end)); do
        e2e_screen 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.05
    done
    e2e_fail "'$text' did not appear within $secs s"
}

e2e_wait_gone() {
    local text=$1 secs=${2:-$E2E_TIMEOUT} end=$((SECONDS + ${2:-$E2E_TIMEOUT}))
    while ((SECONDS <= end)); do
        e2e_screen 2>/dev/null | grep -qF -- "$text" || return 0
        sleep 0.05
    done
    e2e_fail "'$text' did not go within $secs s"
}

e2e_keys() { _e2e_tmux send-keys -t e2e "$@"; }
e2e_type() { _e2e_tmux send-keys -t e2e -l -- "$1"; }

e2e_wait_exit() {
    local secs=${1:-$E2E_TIMEOUT} end=$((SECONDS + ${1:-$E2E_TIMEOUT}))
    while ((SECONDS <= end)); do
        if [ -s "$E2E_DIR/status" ]; then cat "$E2E_DIR/status"; return 0; fi
        sleep 0.05
    done
    e2e_fail "the program did not end within $secs s"
}

e2e_expect_exit() {
    local want=$1 got
    got=$(e2e_wait_exit "${2:-$E2E_TIMEOUT}") || exit 1
    [ "$got" = "$want" ] || e2e_fail "exit code $got, expected $want"
}

e2e_expect_row() {
    local got
    got=$(e2e_row "$1" | sed 's/ *$//')
    [ "$got" = "$2" ] || e2e_fail "row $1 is '$got', expected '$2'"
}

e2e_expect_row_start() {
    local got
    got=$(e2e_row "$1")
    [[ "$got" == "$2"* ]] || e2e_fail "row $1 is '$got', expected '$2...'"
}

e2e_ms() { echo $(($(date +%s%N) / 1000000)); }

e2e_folder() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' '); }

e2e_expect_folder() {
    local got
    got=$(e2e_folder "$1")
    [ "$got" = "$2" ] || e2e_fail "$1 holds '$got', expected '$2'"
}

e2e_expect_bytes() {
    cmp -s "$1" "$2" || e2e_fail "$2 differs from the expected bytes (offset, octal want, got):
$(cmp -l "$1" "$2" 2>&1 | head -20)"
}

e2e_le16() { printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
e2e_zeros() { head -c "$1" /dev/zero; }
e2e_put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
e2e_put8() { e2e_put "$1" "$2" "\\x$(printf %02x $(($3 & 255)))"; }
e2e_put16() { e2e_put8 "$1" "$2" "$3"; e2e_put8 "$1" $(($2 + 1)) $(($3 >> 8)); }
e2e_put_text() { printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
e2e_copy_bytes() { dd if="$1" of="$3" bs=1 skip="$2" seek="$4" count="$5" conv=notrunc status=none; }

# The writers of the product's files below follow site/formats.h; the
# site tests (formats_test.cpp) compare their bytes with it.

# A mailbox: a 16-byte header, the record count at 2, then 66-byte records,
# the message number at 0, the status at 10, the other bytes zero.  One
# printf for the thousands of records of some tests.
printf -v _E2E_Z6 '\\x00%.0s' {1..6}
printf -v _E2E_Z12 '\\x00%.0s' {1..12}
printf -v _E2E_Z55 '\\x00%.0s' {1..55}
e2e_mailbox() {
    local file=$1 r n s out=""
    shift
    printf -v out '\\x00\\x00\\x%02x\\x%02x%s' $(($# & 255)) $(($# >> 8 & 255)) "$_E2E_Z12"
    for r in "$@"; do
        n=${r%%:*} s=0
        [[ $r == *:* ]] && s=${r##*:}
        printf -v r '\\x%02x\\x%02x\\x%02x\\x%02x%s\\x%02x%s' $((n & 255)) $((n >> 8 & 255)) \
            $((n >> 16 & 255)) $((n >> 24 & 255)) "$_E2E_Z6" "$s" "$_E2E_Z55"
        out+=$r
    done
    # shellcheck disable=SC2059
    printf "$out" > "$file"
}

# An old month file: a 128-byte index of (day since 1900, offset) pairs,
# then the day blocks: the lines, each ended by a NUL, the block by Ctrl-Z,
# padded with blanks to 128 bytes.
e2e_old_month() {
    local f=$1 blocks=$E2E_DIR/blocks b=$E2E_DIR/block entry=0 offset=128 date
    shift
    e2e_zeros 128 > "$f"
    : > "$blocks"
    while [ $# -gt 0 ]; do
        date=$1; shift
        : > "$b"
        while [ $# -gt 0 ] && [ "$1" != -- ]; do printf '%s\0' "$1" >> "$b"; shift; done
        [ $# -gt 0 ] && shift
        printf '\x1a' >> "$b"
        while [ "$(stat -c %s "$b")" -lt 128 ]; do printf ' ' >> "$b"; done
        e2e_put16 "$f" $((entry * 4)) $((($(date -u -d "$date" +%s) - $(date -u -d 1900-01-01 +%s)) / 86400))
        e2e_put16 "$f" $((entry * 4 + 2)) "$offset"
        offset=$((offset + $(stat -c %s "$b")))
        cat "$b" >> "$blocks"
        entry=$((entry + 1))
    done
    cat "$blocks" >> "$f"
}

# A year file: a 1024-byte header (magic 0x9119 at 0, the record count at
# 8, the year at 10, the day number of 1 January at 12, the day index of
# record numbers at 14), then 64-byte record slots from 1.  Day numbers
# count from 1 January 1922.
_e2e_day() { echo $((($(date -u -d "$1" +%s) - $(date -u -d 1922-01-01 +%s)) / 86400)); }
_e2e_slot() { echo $((($1 - 1) * 64 + 1024)); }
_e2e_grow() {
    local want=$(($(_e2e_slot "$2") + 64)) have
    have=$(stat -c %s "$1")
    [ "$have" -lt "$want" ] && e2e_zeros $((want - have)) >> "$1"
    true
}
e2e_year_header() {
    e2e_zeros 1024 > "$1"
    e2e_put16 "$1" 0 $((0x9119)); e2e_put16 "$1" 8 "$3"; e2e_put16 "$1" 10 "$2"
    e2e_put16 "$1" 12 "$(_e2e_day "$2-01-01")"
}
e2e_year_index() { e2e_put16 "$1" $((14 + 2 * $2)) "$3"; }
# A day record: magic 0x9219, the first appointment at 4, the day at 6,
# the busy map from 8 (a bit a slot, the high bit first).
e2e_day_record() {
    local f=$1 n=$2 date=$3 first=$4 o s byte
    shift 4
    _e2e_grow "$f" "$n"; o=$(_e2e_slot "$n")
    e2e_put16 "$f" "$o" $((0x9219)); e2e_put16 "$f" $((o + 4)) "$first"
    e2e_put16 "$f" $((o + 6)) "$(_e2e_day "$date")"
    declare -A map=()
    for s; do map[$((s / 8))]=$((${map[$((s / 8))]:-0} | (0x80 >> (s % 8)))); done
    for byte in "${!map[@]}"; do e2e_put8 "$f" $((o + 8 + byte)) "${map[$byte]}"; done
}
# An appointment: magic 0x9319, the flags at 2, the next at 4, the day at
# 6, start minute and hour at 10 and 11, end minute and hour at 12 and 13,
# the text from 14.
e2e_appointment() {
    local f=$1 o
    _e2e_grow "$f" "$2"; o=$(_e2e_slot "$2")
    e2e_put16 "$f" "$o" $((0x9319)); e2e_put8 "$f" $((o + 2)) "$6"; e2e_put16 "$f" $((o + 4)) "$7"
    e2e_put16 "$f" $((o + 6)) "$(_e2e_day "$3")"
    e2e_put8 "$f" $((o + 10)) "$5"; e2e_put8 "$f" $((o + 11)) "$4"
    e2e_put8 "$f" $((o + 12)) "$5"; e2e_put8 "$f" $((o + 13)) "$4"
    e2e_put_text "$f" $((o + 14)) "$8"
}

# A user base: the header (magic 0x5DD5 or 0x8019 at 0, the record count
# at 2; 16 or 32 bytes), then the 128-byte records: name (16 bytes),
# directory (64), aux text (32), 16 more.
e2e_userbase_header() {
    if [ "$1" = old ]; then e2e_le16 $((0x5DD5)); e2e_le16 "$2"; e2e_zeros 12
    else e2e_le16 $((0x8019)); e2e_le16 "$2"; e2e_zeros 28; fi
}

# A text field: TEXT, its NUL, then FILL (zeros when empty) up to WIDTH.
_e2e_field() {
    printf '%s\0' "$1"
    if [ -z "$3" ]; then e2e_zeros $(($2 - ${#1} - 1)); else e2e_zeros $(($2 - ${#1} - 1)) | tr '\0' "$3"; fi
}
e2e_user_record() {
    local fill=${4:-}
    _e2e_field "$1" 16 "$fill"; _e2e_field "$2" 64 "$fill"; _e2e_field "${3:-}" 32 "$fill"
    if [ -z "$fill" ]; then e2e_zeros 16; else e2e_zeros 16 | tr '\0' "$fill"; fi
}

e2e_plain() {
    local dir=$1 input=$2
    shift 2
    # shellcheck disable=SC2059
    (cd "$dir" && printf "$input" | timeout 60 "$@" > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    E2E_RC=$?
}

e2e_expect_lines() {
    local file=$1 line i=0
    local -a lines
    shift
    mapfile -t lines < "$file"
    for line in "$@"; do
        while ((i < ${#lines[@]})) && [ "${lines[i]}" != "$line" ]; do i=$((i + 1)); done
        ((i < ${#lines[@]})) || e2e_fail "no line '$line' (in this order) in $file:
$(cat "$file")"
        i=$((i + 1))
    done
}

e2e_snapshot() {
    (cd "$1" && find . -printf '%p %s %m %T@\n' | LC_ALL=C sort &&
        find . -type f -exec md5sum {} + | LC_ALL=C sort -k2)
}

e2e_at_temp() {
    local dir=$1 glob=$2 hook=$3 pids=$E2E_DIR/at_temp.pid found end tracer
    shift 3
    rm -f "$pids"
    # The tracee writes its pid, then becomes CMD (the same process).
    # (LeakSanitizer does not run under a tracer.)
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null -e trace=fsync \
        -e inject=fsync:delay_enter="${E2E_HOLD_US:-4000000}":when="${E2E_HOLD_WHEN:-1}" \
        sh -c 'echo $$ > "$0" && exec "$@"' "$pids" "$@" < /dev/null > "$E2E_DIR/out" 2> "$E2E_DIR/err" &
    tracer=$!
    end=$(($(e2e_ms) + 60000))
    while :; do
        found=$(compgen -G "$dir/$glob" | head -n 1)
        [ -n "$found" ] && [ -s "$pids" ] && break
        kill -0 "$tracer" 2> /dev/null ||
            e2e_fail "$* ended before $dir/$glob appeared: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
        [ "$(e2e_ms)" -lt "$end" ] || { kill "$tracer"; e2e_fail "no $dir/$glob from $*"; }
        sleep 0.01
    done
    "$hook" "$found" "$(cat "$pids")"
    wait "$tracer" 2> /dev/null # without the shell's note of a signal's end
    E2E_RC=$?
}
