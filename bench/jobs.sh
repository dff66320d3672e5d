#!/usr/bin/env bash
# Benchmark of runs side by side (--jobs) over a whole site: USERS (500)
# users in one user base, each folder with MESSAGES (400) message files of
# which its mailbox refers to 40.  Side by side in one run:
#   - zol-posttidy --users --jobs=8 --quiet --yes against find SITE -name
#     'EM9*.ZOL' -delete on an identical copy (the orphans are EM9?????.ZOL,
#     so find deletes the same files), and their ratio;
#   - --jobs=1 against --jobs=8 for posttidy, calmove (MONTHS, 24, month
#     files a user) and the calendar (every user's export, --ics DIR, of the
#     year files calmove wrote), and the speed-up of each;
# with the cores this process may use beside the figures.  Each run's
# outcome is checked (the files left, the exports written).
# Usage: bench/jobs.sh   (release build in build-bench/; USERS, MESSAGES
# and MONTHS in the environment make a smaller run; JOBS sets the 8)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$root/tests/e2e/lib.sh"

USERS=${USERS:-500} MESSAGES=${MESSAGES:-400} MONTHS=${MONTHS:-24} JOBS=${JOBS:-8}
export TMPDIR=$E2E_DIR # the blocks' folder: this user's alone
work=$E2E_DIR

# site.py FOLDER posttidy|calmove: the user base and the users' folders.
cat > "$work/site.py" <<'PY'
import os, struct, sys
folder, kind, users, messages, months = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
zol = os.path.join(folder, "ZOL")
os.makedirs(zol, exist_ok=True)
names = ["U%04d" % i for i in range(users)]
with open(os.path.join(zol, "ZOL.USR"), "wb") as f:
    f.write(struct.pack("<HH", 0x8019, users) + bytes(28))
    for name in names:
        directory = ("C:\\ZOL\\%s\\" % name).encode()
        f.write(name.encode().ljust(16, b"\0") + directory.ljust(64, b"\0") + bytes(48))
for name in names:
    d = os.path.join(zol, name)
    os.makedirs(d, exist_ok=True)
    if kind == "posttidy":
        kept = 40
        with open(os.path.join(d, "EMMAIL.MBX"), "wb") as f:
            f.write(struct.pack("<HH", 0, kept) + bytes(12))
            for n in range(1, kept + 1):
                f.write(struct.pack("<i", n) + bytes(62))
        for n in range(1, kept + 1):
            with open(os.path.join(d, "EM%06d.ZOL" % n), "wb") as f:
                f.write(b"message")
        for n in range(messages - kept):
            with open(os.path.join(d, "EM9%05d.ZOL" % n), "wb") as f:
                f.write(b"orphan")
    else:
        # Month files: a 128-byte index of (days from 1900, offset), then
        # each day's lines, NUL-ended, 0x1A, padded to 128 bytes.
        import datetime
        for m in range(months):
            year, month = 1990 + m // 12, m % 12 + 1
            index, blocks, offset = b"", b"", 128
            for day in range(1, 6):
                date = datetime.date(year, month, day)
                block = b"".join(b"%d:00 %s day %d\0" % (8 + k, name.encode(), day) for k in range(3))
                block = (block + b"\x1a").ljust(128, b" ")
                index += struct.pack("<HH", (date - datetime.date(1900, 1, 1)).days, offset)
                blocks += block
                offset += len(block)
            with open(os.path.join(d, "AP%02d%04d.ZOL" % (month, year)), "wb") as f:
                f.write(index.ljust(128, b"\0") + blocks)
PY
site() { /usr/bin/python3 "$work/site.py" "$1" "$2" "$USERS" "$MESSAGES" "$MONTHS" || e2e_fail "site.py failed"; }
count() { find "$1" -name "$2" | wc -l; }
timed() { # VAR DIR COMMAND...: the time in ms in VAR, the exit code in rc
    local var=$1 dir=$2 t0
    shift 2
    t0=$(e2e_ms)
    (cd "$dir" && "$@" < /dev/null > "$work/out" 2> "$work/err")
    rc=$?
    printf -v "$var" '%s' $(($(e2e_ms) - t0))
}
cores=$(nproc)

# --- posttidy, and find -delete ---------------------------------------------
site "$work/mail" posttidy
for copy in find j1 jn; do cp -a "$work/mail" "$work/mail-$copy"; done
orphans=$(count "$work/mail" 'EM9*.ZOL')
echo "site: $USERS users, $(count "$work/mail" 'EM*.ZOL') message files, $orphans orphans"
echo "cores this process may use: $cores"

t0=$(e2e_ms)
find "$work/mail-find" -name 'EM9*.ZOL' -delete
find_ms=$(($(e2e_ms) - t0))
export DOSDRIVE_C
DOSDRIVE_C=$work/mail-jn
timed tidy_n "$work/mail-jn/ZOL" "$bin/zol-posttidy" --users 'C:\ZOL' --jobs=$JOBS --quiet --yes
[ "$rc" = 0 ] || e2e_fail "posttidy --jobs=$JOBS: exit code $rc: $(cat "$work/err")"
DOSDRIVE_C=$work/mail-j1
timed tidy_1 "$work/mail-j1/ZOL" "$bin/zol-posttidy" --users 'C:\ZOL' --jobs=1 --quiet --yes
[ "$rc" = 0 ] || e2e_fail "posttidy --jobs=1: exit code $rc"
for copy in find j1 jn; do
    left=$(count "$work/mail-$copy" 'EM9*.ZOL')
    [ "$left" = 0 ] || e2e_fail "$copy left $left orphans"
    [ "$(count "$work/mail-$copy" 'EM0*.ZOL')" = $((USERS * 40)) ] || e2e_fail "$copy deleted a kept message"
done
rm -rf "$work/mail" "$work/mail-find" "$work/mail-j1" "$work/mail-jn"

# --- calmove, then the calendar's exports -----------------------------------
site "$work/cal" calmove
cp -a "$work/cal" "$work/cal-j1"
cp -a "$work/cal" "$work/cal-jn"
DOSDRIVE_C=$work/cal-jn
timed move_n "$work/cal-jn/ZOL" "$bin/zol-calmove" --users 'C:\ZOL' --jobs=$JOBS --quiet --yes
[ "$rc" = 0 ] || e2e_fail "calmove --jobs=$JOBS: exit code $rc: $(cat "$work/err")"
DOSDRIVE_C=$work/cal-j1
timed move_1 "$work/cal-j1/ZOL" "$bin/zol-calmove" --users 'C:\ZOL' --jobs=1 --quiet --yes
[ "$rc" = 0 ] || e2e_fail "calmove --jobs=1: exit code $rc"
diff -r "$work/cal-j1" "$work/cal-jn" > /dev/null || e2e_fail "calmove's year files differ"
years=$(count "$work/cal-j1" 'AP????.ZOL')

mkdir -p "$work/ics-j1" "$work/ics-jn"
timed cal_n "$work/cal-jn/ZOL" "$bin/zol-calendar" --users 'C:\ZOL' --jobs=$JOBS --ics "$work/ics-jn"
[ "$rc" = 0 ] || e2e_fail "calendar --jobs=$JOBS: exit code $rc: $(cat "$work/err")"
timed cal_1 "$work/cal-j1/ZOL" "$bin/zol-calendar" --users 'C:\ZOL' --jobs=1 --ics "$work/ics-j1"
[ "$rc" = 0 ] || e2e_fail "calendar --jobs=1: exit code $rc"
[ "$(ls "$work/ics-jn" | wc -l)" = "$USERS" ] || e2e_fail "not every user's export was written"
diff -r -I "^DTSTAMP:" "$work/ics-j1" "$work/ics-jn" > /dev/null || e2e_fail "the exports differ"

speedup() { bench_ratio "$1" "$2"; }
echo "posttidy --users --jobs=$JOBS --quiet --yes: $(bench_secs "$tidy_n") s; find -delete: $(bench_secs "$find_ms") s"
echo "ratio posttidy --jobs=$JOBS / find: $(bench_ratio "$tidy_n" "$find_ms") ($cores cores)"
echo "posttidy: --jobs=1 $(bench_secs "$tidy_1") s, --jobs=$JOBS $(bench_secs "$tidy_n") s, speed-up $(speedup "$tidy_1" "$tidy_n")"
echo "calmove ($MONTHS month files a user, $years year files): --jobs=1 $(bench_secs "$move_1") s," \
    "--jobs=$JOBS $(bench_secs "$move_n") s, speed-up $(speedup "$move_1" "$move_n")"
echo "calendar (--ics, $USERS exports): --jobs=1 $(bench_secs "$cal_1") s, --jobs=$JOBS $(bench_secs "$cal_n") s," \
    "speed-up $(speedup "$cal_1" "$cal_n")"
echo "cores: $cores"
