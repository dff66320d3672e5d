# A private CalDAV server for the calendar's tests and benchmark: Radicale
# on a free port of the loopback address, its configuration, storage,
# users (zol:secret) and request log in a folder of the caller's, stopped
# when the caller ends.  Source this after tests/e2e/lib.sh.
#
#   radicale_start DIR [CERT KEY]
#                         starts it (RADICALE_URL: http://127.0.0.1:PORT), or
#                         with HTTPS on that certificate (https://...)
#   radicale_stop         stops it
#   radicale_requests M   the requests of method M logged since radicale_mark
#   radicale_mark         ... from now on

radicale_start() {
    local dir=$1 cert=${2:-} key=${3:-} port deadline scheme=http tls=
    mkdir -p "$dir/storage"
    printf 'zol:secret\n' > "$dir/users"
    [ -z "$cert" ] || scheme=https tls="ssl = True
certificate = $cert
key = $key"
    # Port 0: the server takes a free port itself and names it in its log.
    cat > "$dir/config" <<CONFIG
[server]
hosts = 127.0.0.1:0
$tls
[auth]
type = htpasswd
htpasswd_filename = $dir/users
htpasswd_encryption = plain
[rights]
type = owner_only
[storage]
filesystem_folder = $dir/storage
[web]
type = none
[logging]
level = info
mask_passwords = True
CONFIG
    radicale --config "$dir/config" > "$dir/log" 2>&1 &
    RADICALE_PID=$!
    RADICALE_LOG=$dir/log
    trap 'radicale_stop; _e2e_cleanup' EXIT
    deadline=$(($(date +%s) + 60))
    until grep -q 'Radicale server ready' "$dir/log"; do
        kill -0 "$RADICALE_PID" 2> /dev/null || e2e_fail "radicale did not start: $(cat "$dir/log")"
        (($(date +%s) < deadline)) || e2e_fail "radicale did not listen within 60 s"
        sleep 0.1
    done
    port=$(sed -n "s/.*Listening on '\[127\.0\.0\.1\]:\([0-9]*\)'.*/\1/p" "$dir/log" | head -1)
    [ -n "$port" ] || e2e_fail "radicale names no port: $(cat "$dir/log")"
    RADICALE_URL=$scheme://127.0.0.1:$port
    radicale_mark
}

radicale_stop() {
    [ -n "${RADICALE_PID:-}" ] || return 0
    kill "$RADICALE_PID" 2> /dev/null
    wait "$RADICALE_PID" 2> /dev/null
    RADICALE_PID=
}

radicale_mark() { RADICALE_MARK=$(wc -l < "$RADICALE_LOG"); }
radicale_requests() { tail -n +$((RADICALE_MARK + 1)) "$RADICALE_LOG" | grep -c "\] $1 request for "; }
