#!/usr/bin/env bash
# Where --ics may not write, one case a row: the file is not written, an
# error line names it and the reason, exit code 3, what was there stays as
# it was and no temporary file is left; nothing hangs on a FIFO.  Then a
# year file not read, which keeps the old export.
# Usage: outputs.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"

year_files texts "$fixture" 41
out=$E2E_DIR/out.d

# name | what is planted at out.d/x.ics | the reason
cases=(
    "link|ln -s ../v/victim x.ics|it is a symbolic link"
    "hard link|ln ../v/victim x.ics|it has more than one link"
    "fifo|mkfifo x.ics|not an ordinary file"
    "others write|echo old > x.ics; chmod 0777 .|its folder can be written by others"
    "no folder|rmdir ../out.d|No such file or directory"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name plant reason <<< "$row"
    rm -rf "$out" && mkdir -p "$out"
    mkdir -p "$E2E_DIR/v" && echo victim > "$E2E_DIR/v/victim"
    (cd "$out" && eval "$plant") || e2e_fail "$name: cannot plant"
    before=$( (e2e_snapshot "$out" 2>/dev/null; e2e_snapshot "$E2E_DIR/v") )
    e2e_plain "$fixture" '' "$prog" --ics "$out/x.ics"
    [ "$E2E_RC" = 3 ] || e2e_fail "$name: exit code $E2E_RC $(cat "$E2E_DIR/out")"
    grep -qxF "zol-calendar: $out/x.ics: cannot write: $reason" "$E2E_DIR/err" ||
        e2e_fail "$name: no error line with '$reason': $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    after=$( (e2e_snapshot "$out" 2>/dev/null; e2e_snapshot "$E2E_DIR/v") )
    [ "$before" = "$after" ] || e2e_fail "$name: changed:
$(diff <(echo "$before") <(echo "$after"))"
    chmod 0755 "$out" 2>/dev/null
done

# A year file that cannot be opened (here a FIFO; a lock or a read error
# alike) may be read another time: the old export stays rather than give
# way to one without its appointments.
rm -rf "$out" && mkdir -p "$out" && echo old > "$out/x.ics"
mkfifo "$fixture/AP2031.ZOL"
e2e_plain "$fixture" '' "$prog" --ics "$out/x.ics"
[ "$E2E_RC" = 3 ] || e2e_fail "a year file not read: exit code $E2E_RC"
e2e_expect_lines "$E2E_DIR/err" "zol-calendar: $fixture/AP2031.ZOL: cannot open file: not an ordinary file" \
    "zol-calendar: $out/x.ics: cannot write: a year file could not be read; not replaced"
[ "$(cat "$out/x.ics")" = old ] && e2e_expect_folder "$out" "x.ics " || e2e_fail "the old export was replaced"
rm "$fixture/AP2031.ZOL"

# --ics DIR through a link that is not root's in a folder only root writes
# (or, not as root, any link): a usage error for several folders.
rm -rf "$out" && mkdir -p "$out" "$E2E_DIR/open" && chmod 0777 "$E2E_DIR/open"
ln -s "$out" "$E2E_DIR/open/via"
mkdir -p "$fixture/A" "$fixture/B"
e2e_plain "$fixture" '' "$prog" --ics "$E2E_DIR/open/via" A B
[ "$E2E_RC" = 2 ] || e2e_fail "--ics through a link: exit code $E2E_RC"
grep -qF "a symbolic link on the way" "$E2E_DIR/err" || e2e_fail "--ics through a link: $(cat "$E2E_DIR/err")"
e2e_expect_folder "$out" ""
echo "calendar e2e outputs: ok"
