#!/usr/bin/env bash
# Code page 437 texts, one a row: the agenda in a UTF-8 locale shows each
# byte's Unicode glyph (those below 0x20 and 0x7F as a PC screen shows
# them, never as control bytes), outside one its ASCII stand-in; the export
# holds the UTF-8 whatever the locale, escaped and folded as RFC 5545 says.
# Usage: texts.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"

# bytes (hex) | UTF-8 | ASCII (the last field: it may hold a |)
cases=(
    "c9cdbbbac8bcb3c4c5|╔═╗║╚╝│─┼|+-+|++|-+"
    "82818a94a4a59ae1e9|éüèöñÑÜßΘ|eueonNUB?"
    "01020307080a0d1b7f|☺☻♥•◘◙♪←⌂|???o?o?<?"
    "2c3b5c3a2241|,;\\:\"A|,;\\:\"A"
    "$(printf 'cd%.0s' $(seq 50))|$(printf '═%.0s' $(seq 50))|$(printf -- '-%.0s' $(seq 50))"
)
hexes=() utf8=() ascii=()
for row in "${cases[@]}"; do
    IFS='|' read -r h u a <<< "$row"
    hexes+=("$h") utf8+=("$u") ascii+=("$a")
done
year_files texts "$fixture" "${hexes[@]}"

agenda() {   # LOCALE-SETTINGS... : the texts of the agenda, one a line
    e2e_plain "$fixture" '' env -u LC_ALL -u LC_CTYPE -u LANG "$@" "$prog"
    [ "$E2E_RC" = 0 ] || e2e_fail "$*: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    cut -c21- "$E2E_DIR/out"
}
expect_texts() {   # NAME WANT... : the agenda's texts
    local name=$1 i=0 want
    local -a got
    shift
    mapfile -t got < "$E2E_DIR/texts"
    [ "${#got[@]}" = "$#" ] || e2e_fail "$name: ${#got[@]} lines: $(cat "$E2E_DIR/out")"
    for want in "$@"; do
        [ "${got[i]}" = "$want" ] || e2e_fail "$name: '${got[i]}', expected '$want'"
        i=$((i + 1))
    done
}

for row in "UTF-8|LANG=C.UTF-8" "UTF-8|LC_ALL=en_US.UTF-8 LANG=C" "UTF-8|LC_CTYPE=C.utf8" \
           "ASCII|LANG=C" "ASCII|LC_ALL=C LANG=C.UTF-8" "ASCII|LANG=en_US.ISO-8859-1" "ASCII|"; do
    IFS='|' read -r kind settings <<< "$row"
    # shellcheck disable=SC2086
    agenda $settings > "$E2E_DIR/texts"
    if [ "$kind" = UTF-8 ]; then
        expect_texts "$settings" "${utf8[@]}"
    else
        LC_ALL=C grep -q '[^ -~]' "$E2E_DIR/texts" && e2e_fail "'$settings': bytes outside ASCII"
        expect_texts "'$settings'" "${ascii[@]}"
    fi
done

e2e_plain "$fixture" '' env -u LC_ALL -u LC_CTYPE LANG=C "$prog" --ics "$E2E_DIR/texts.ics"
[ "$E2E_RC" = 0 ] || e2e_fail "--ics: exit code $E2E_RC $(cat "$E2E_DIR/err")"
grep -qF 'SUMMARY:\,\;\\:"A' "$E2E_DIR/texts.ics" || e2e_fail "SUMMARY is not escaped"
/usr/bin/python3 - "$E2E_DIR/texts.ics" "${utf8[@]}" <<'PY' || e2e_fail "the export's texts differ"
import sys
import icalendar
raw = open(sys.argv[1], "rb").read()
for line in raw.split(b"\r\n"):
    line.decode("utf-8")
    assert len(line) <= 75, line
events = [c for c in icalendar.Calendar.from_ical(raw).walk() if c.name == "VEVENT"]
got = [str(e["SUMMARY"]) for e in events]
assert got == sys.argv[2:], (got, sys.argv[2:])
PY
echo "calendar e2e texts: ok"
