#!/usr/bin/env bash
# --caldav against a real server (a private Radicale on the loopback
# address): a --users push makes one collection a user (called by her
# name), which python3-caldav reads back as the agenda.  Then one
# appointment changed, one removed, one added, an event made on the phone
# and one of ours edited there: the next push sends, deletes and replaces
# exactly those and leaves the phone's event.  A push with nothing changed
# but the DTSTAMPs sends no PUT or DELETE and keeps every ETag.  A wrong
# password, a netrc others can read, a URL that is no collection, a stopped
# server: their lines and exit codes, the password in no output.
# Usage: caldav.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"
. "$src/tests/calendar/radicale.sh"
e2e_need_tool radicale
/usr/bin/python3 -c 'import caldav' 2> /dev/null || e2e_skip "python3-caldav is not installed"
grep -q -- '--netrc' <<< "$("$prog" --help)" || e2e_skip "this build has no CalDAV client"

radicale_start "$E2E_DIR/radicale"
export CALDAV_USER=zol CALDAV_PASSWORD=secret
client() { /usr/bin/python3 "$src/tests/calendar/caldav_client.py" "$@"; }
netrc=$E2E_DIR/netrc
printf 'machine 127.0.0.1\n  login zol\n  password secret\n' > "$netrc"
chmod 600 "$netrc"

zol=$fixture/ZOL
mkdir -p "$zol/ANNA" "$zol/BERT"
year_files texts "$zol/ANNA" 41 42 43 44
year_files texts "$zol/BERT" 426572742031 426572742032
{
    e2e_userbase_header old 2
    e2e_user_record 'Anna Schmidt' 'C:\ZOL\ANNA\'
    e2e_user_record 'BERT' 'C:\ZOL\BERT\'
} > "$zol/ZOL.USR"
anna=$RADICALE_URL/zol/Anna%20Schmidt/ bert=$RADICALE_URL/zol/BERT/
push() { e2e_plain "$fixture" '' "$prog" --users 'C:\ZOL' --caldav "$RADICALE_URL/zol/{user}/" "$@"; }
# What the server holds is each folder's agenda.
compare() {
    local folder url
    for pair in "ANNA|$anna" "BERT|$bert"; do
        folder=${pair%%|*} url=${pair#*|}
        e2e_plain "$zol/$folder" '' "$prog"
        client agenda "$url" > "$E2E_DIR/server" || e2e_fail "$1: the collection $url cannot be read"
        grep -v 'Made on the phone' "$E2E_DIR/server" | diff "$E2E_DIR/out" - >&2 ||
            e2e_fail "$1: $url holds other events than $folder's agenda"
    done
}

push --netrc "$netrc" --log "$E2E_DIR/log"
[ "$E2E_RC" = 0 ] || e2e_fail "first push: exit code $E2E_RC $(cat "$E2E_DIR/out")"
e2e_expect_lines "$E2E_DIR/out" "Pushed: $anna (4 sent, 0 unchanged, 0 deleted, 0 failed)" \
    "Pushed: $bert (2 sent, 0 unchanged, 0 deleted, 0 failed)"
tail -1 "$E2E_DIR/log" | grep -qF "sent 6, unchanged 0, deleted 0, failed 0" || e2e_fail "the log ends $(tail -1 "$E2E_DIR/log")"
[ "$(client name "$anna")" = "Anna Schmidt" ] || e2e_fail "Anna's collection is called $(client name "$anna")"
[ "$(radicale_requests MKCALENDAR)" = 2 ] || e2e_fail "not two collections made"
[ -z "$(ls "$E2E_DIR/radicale/storage/collection-root/zol" | grep -v -e '^Anna Schmidt$' -e '^BERT$' -e '^\.')" ] ||
    e2e_fail "a collection for the user base's own directory"
compare "first push"

# On the phone: an event of her own, and an edit of one of ours.
client phone "$anna" || e2e_fail "the phone's event was not saved"
edited=$(client edit "$anna" 20300101) || e2e_fail "the edit on the phone was not saved"
# In the year file: the second appointment ends at 11:00, the third and
# fourth are gone, and a new one comes in AP2031.ZOL.
/usr/bin/python3 - "$zol/ANNA/AP2030.ZOL" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
o = 1024 + 3 * 64
b[o + 12], b[o + 13] = 0, 11
for day in (2, 3):
    b[14 + 2 * day:16 + 2 * day] = b"\0\0"
open(sys.argv[1], "wb").write(bytes(b))
PY
year_files texts-of 2031 "$zol/ANNA" 4e6577
radicale_mark
push --netrc "$netrc"
[ "$E2E_RC" = 0 ] || e2e_fail "second push: exit code $E2E_RC $(cat "$E2E_DIR/out")"
# The edited event is the first (A, unchanged in the year file): replaced.
e2e_expect_lines "$E2E_DIR/out" "Pushed: $anna (3 sent, 0 unchanged, 2 deleted, 0 failed)" \
    "Pushed: $bert (0 sent, 2 unchanged, 0 deleted, 0 failed)"
[ "$(radicale_requests PUT)/$(radicale_requests DELETE)" = 3/2 ] ||
    e2e_fail "the second push sent $(radicale_requests PUT) PUTs, $(radicale_requests DELETE) DELETEs"
# Read whole first: a grep that stops at its match would break the
# client's pipe, which pipefail takes for the client's failure.
client agenda "$anna" > "$E2E_DIR/server" || e2e_fail "the collection $anna cannot be read"
grep -q 'Made on the phone' "$E2E_DIR/server" || e2e_fail "the phone's event is gone"
grep -q 'Edited on the phone' "$E2E_DIR/server" && e2e_fail "the edit of $edited stays"
compare "second push"

# Nothing changed but the year files' times (so every DTSTAMP).
client etags "$anna" > "$E2E_DIR/etags"
touch -d '2026-06-01 12:00' "$zol"/*/AP*.ZOL
radicale_mark
push --netrc "$netrc"
[ "$E2E_RC" = 0 ] || e2e_fail "unchanged push: exit code $E2E_RC"
e2e_expect_lines "$E2E_DIR/out" "Pushed: $anna (0 sent, 3 unchanged, 0 deleted, 0 failed)"
[ "$(radicale_requests PUT)/$(radicale_requests DELETE)" = 0/0 ] || e2e_fail "an unchanged push sent something"
client etags "$anna" | diff "$E2E_DIR/etags" - >&2 || e2e_fail "an unchanged push changed ETags"

# A web server that is no CalDAV server, on a port of its own.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$E2E_DIR/web"
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$E2E_DIR/web" "$port" > /dev/null 2>&1 &
web_pid=$! web=http://127.0.0.1:$port
trap 'kill "$web_pid" 2> /dev/null; radicale_stop; _e2e_cleanup' EXIT
deadline=$(($(date +%s) + 60))
until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2> /dev/null; do
    (($(date +%s) < deadline)) || e2e_fail "the web server did not listen within 60 s"
    sleep 0.1
done

# Refusals and failures: case | netrc | URL | exit code | line
printf 'machine 127.0.0.1 login zol password wrong-Pa55\n' > "$E2E_DIR/wrong"
chmod 600 "$E2E_DIR/wrong"
cp "$netrc" "$E2E_DIR/open" && chmod 640 "$E2E_DIR/open"
rows=(
    "wrong password|$E2E_DIR/wrong|$RADICALE_URL/zol/{user}/|1|$anna: HTTP 401 (the login was refused)"
    "no login|-|$RADICALE_URL/zol/{user}/|1|HTTP 401 (the login was refused)"
    "netrc others read|$E2E_DIR/open|$RADICALE_URL/zol/{user}/|1|its group or others have permissions on it"
    "not CalDAV|$netrc|$web/{user}/|1|$web/BERT/: HTTP 501, not a CalDAV collection"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name file url code line <<< "$row"
    radicale_mark
    args=(--caldav "$url" --log "$E2E_DIR/log.$code")
    [ "$file" = - ] || args+=(--netrc "$file")
    e2e_plain "$fixture" '' "$prog" --users 'C:\ZOL' "${args[@]}"
    [ "$E2E_RC" = "$code" ] || e2e_fail "$name: exit code $E2E_RC $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    grep -qF "$line" "$E2E_DIR/out" "$E2E_DIR/err" || e2e_fail "$name: no line '$line': $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    ! grep -rqF -e wrong-Pa55 -e secret "$E2E_DIR/out" "$E2E_DIR/err" "$E2E_DIR"/log.* || e2e_fail "$name: a password shown"
    [ "$name" != "netrc others read" ] || [ "$(radicale_requests '[A-Z]*')" = 0 ] ||
        e2e_fail "$name: something was sent"
done

radicale_stop
push --netrc "$netrc"
[ "$E2E_RC" = 1 ] || e2e_fail "stopped server: exit code $E2E_RC"
grep -qF "$anna: no answer" "$E2E_DIR/out" || e2e_fail "stopped server: $(cat "$E2E_DIR/out")"
echo "calendar e2e caldav: ok"
