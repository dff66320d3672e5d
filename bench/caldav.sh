#!/usr/bin/env bash
# Benchmark of the CalDAV push: COLLECTIONS (10) folders of PER_FOLDER
# (1,000) appointments each, 10,000 in all, pushed to a private Radicale on
# the loopback address (tests/calendar/radicale.sh), side by side with the
# floor of one connection: the same events sent by a plain PUT loop over
# one kept-alive connection (Python's http.client) into collections of
# their own, folder by folder in turn.  Prints both times, their ratio, and
# the time of a second push of all folders with nothing changed (no PUT, no
# DELETE).  The push sends one request at a time over one connection: more
# connections at once gain nothing where the server stores one event at a
# time (Radicale: 30.5 events/s over one connection, 29.3 over four).
# Usage: bench/caldav.sh   (COLLECTIONS and PER_FOLDER in the environment
# make a smaller run)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$root/tests/e2e/lib.sh"
. "$root/tests/calendar/radicale.sh"
e2e_need_tool radicale

COLLECTIONS=${COLLECTIONS:-10} PER_FOLDER=${PER_FOLDER:-1000}
c=$E2E_DIR/c
mkdir -p "$c" "$E2E_DIR/vdir"
export DOSDRIVE_C=$c
/usr/bin/python3 - "$root/tests/calendar/year_files.py" "$c" "$COLLECTIONS" "$PER_FOLDER" <<'PY' || exit 1
import datetime, importlib.util, os, sys
spec = importlib.util.spec_from_file_location("year_files", sys.argv[1])
year_files = importlib.util.module_from_spec(spec)
spec.loader.exec_module(year_files)
root, count, per = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for n in range(count):
    folder = os.path.join(root, "USER%02d" % n)
    os.makedirs(folder)
    first = datetime.date(2030, 1, 1)
    year_files.year_file(os.path.join(folder, "AP2030.ZOL"), 2030, [
        (first + datetime.timedelta(days=i % 365), 480 + i % 600, 0, i % 7 == 0, b"Appointment %d" % i)
        for i in range(per)])
PY
folders=$(cd "$c" && ls -d USER*)
radicale_start "$E2E_DIR/radicale"
printf 'machine 127.0.0.1 login zol password secret\n' > "$E2E_DIR/netrc"
chmod 600 "$E2E_DIR/netrc"
push() {
    # shellcheck disable=SC2086
    (cd "$c" && "$bin/zol-calendar" --caldav "$RADICALE_URL/zol/{user}/" --netrc "$E2E_DIR/netrc" --timeout 600 $folders) \
        > "$E2E_DIR/push.out" 2>&1 || e2e_fail "the push failed: $(cat "$E2E_DIR/push.out")"
}

# The same events as files (the vdir export gives the very texts pushed).
# shellcheck disable=SC2086
(cd "$c" && "$bin/zol-calendar" --vdir "$E2E_DIR/vdir" $folders > /dev/null) || e2e_fail "--vdir failed"

# Side by side, folder by folder, so that a load on the machine meanwhile
# falls on both alike.
floor_loop() {   # FOLDER: its events PUT by http.client into a collection of their own
    /usr/bin/python3 - "$RADICALE_URL" "$E2E_DIR/vdir/$1" "$1" <<'PY' || e2e_fail "the PUT loop failed"
import base64, http.client, os, sys, urllib.parse
url = urllib.parse.urlsplit(sys.argv[1])
auth = "Basic " + base64.b64encode(b"zol:secret").decode()
connection = http.client.HTTPConnection(url.hostname, url.port)
def send(method, path, body, extra):
    connection.request(method, path, body, {"Authorization": auth, **extra})
    reply = connection.getresponse()
    reply.read()
    if reply.status not in (201, 204):
        sys.exit("%s %s: %d" % (method, path, reply.status))
collection = "/zol/floor-%s/" % sys.argv[3]
send("MKCALENDAR", collection, None, {})
for name in sorted(os.listdir(sys.argv[2])):
    body = open(os.path.join(sys.argv[2], name), "rb").read()
    send("PUT", collection + urllib.parse.quote(name), body,
         {"Content-Type": "text/calendar; charset=utf-8", "If-None-Match": "*"})
PY
}
first=0 floor=0
for folder in $folders; do
    t0=$(e2e_ms)
    (cd "$c" && "$bin/zol-calendar" --caldav "$RADICALE_URL/zol/{user}/" --netrc "$E2E_DIR/netrc" --timeout 600 "$folder") \
        > "$E2E_DIR/push.out" 2>&1 || e2e_fail "the push failed: $(cat "$E2E_DIR/push.out")"
    first=$((first + $(e2e_ms) - t0))
    grep -q "($PER_FOLDER sent, 0 unchanged" "$E2E_DIR/push.out" || e2e_fail "not all sent: $(cat "$E2E_DIR/push.out")"
    t0=$(e2e_ms)
    floor_loop "$folder"
    floor=$((floor + $(e2e_ms) - t0))
done
radicale_mark
t0=$(e2e_ms)
push
second=$(($(e2e_ms) - t0))
[ "$(radicale_requests PUT)/$(radicale_requests DELETE)" = 0/0 ] || e2e_fail "the second push sent something"
n=$((COLLECTIONS * PER_FOLDER))
echo "CalDAV push of $n appointments in $COLLECTIONS collections to Radicale $(radicale --version):"
echo "  zol-calendar --caldav:       $(bench_secs "$first") s ($((n * 1000 / (first > 0 ? first : 1))) events/s)"
echo "  http.client PUT loop:        $(bench_secs "$floor") s ($((n * 1000 / (floor > 0 ? floor : 1))) events/s)"
echo "  ratio push / loop:           $(bench_ratio "$first" "$floor")"
echo "  second push, nothing changed: $(bench_secs "$second") s (0 PUT, 0 DELETE)"
