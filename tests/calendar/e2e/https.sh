#!/usr/bin/env bash
# --caldav over HTTPS and across redirects, against servers of the test's
# own on the loopback address and certificates of a private CA made here.
# A push to a Radicale of that CA's certificate goes through with --cacert;
# without it (the system's certificates do not know the CA), or to a server
# whose certificate is for another name, it is refused: one error line
# naming the URL, exit code 1, no request sent.  A server that answers with
# a redirect (301, 307) to another host and port: the push does not follow
# it, and the second server receives nothing, the login least of all.
# Usage: https.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"
. "$src/tests/calendar/radicale.sh"
e2e_need_tool radicale openssl
[ -x /usr/bin/python3 ] || e2e_skip "python3 is not installed"
grep -q -- '--cacert' <<< "$("$prog" --help)" || e2e_skip "this build has no CalDAV client"

# The CA, a certificate of it for this machine's loopback names, and one of
# it for another name.
tls=$E2E_DIR/tls
mkdir -p "$tls"
make_certs() {
    local name
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj '/CN=ZOL test CA' -keyout "$tls/ca.key" -out "$tls/ca.pem" \
        -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' || return
    for name in 'server|IP:127.0.0.1,DNS:localhost' 'other|DNS:other.invalid'; do
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/CN=${name%%|*}" -keyout "$tls/${name%%|*}.key" -out "$tls/${name%%|*}.csr" || return
        printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "${name#*|}" \
            > "$tls/${name%%|*}.ext"
        openssl x509 -req -in "$tls/${name%%|*}.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
            -days 2 -extfile "$tls/${name%%|*}.ext" -out "$tls/${name%%|*}.pem" || return
    done
}
make_certs > "$tls/openssl.log" 2>&1 || e2e_fail "openssl could not make the certificates: $(cat "$tls/openssl.log")"

# Servers that write down what they receive (http_witness.py); each is
# stopped when the test ends.
witness_pids=()
witnesses_stop() {
    local pid
    for pid in "${witness_pids[@]}"; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
    witness_pids=()
}
# witness_start NAME ARG...: its port in WITNESS_PORT, what it receives in
# $E2E_DIR/NAME.log
witness_start() {
    local name=$1 deadline
    shift
    : > "$E2E_DIR/$name.log"
    /usr/bin/python3 "$src/tests/calendar/http_witness.py" "$E2E_DIR/$name.port" "$E2E_DIR/$name.log" "$@" \
        2> "$E2E_DIR/$name.err" &
    witness_pids+=($!)
    deadline=$(($(date +%s) + 60))
    until [ -s "$E2E_DIR/$name.port" ]; do
        kill -0 "${witness_pids[-1]}" 2> /dev/null || e2e_fail "$name did not start: $(cat "$E2E_DIR/$name.err")"
        (($(date +%s) < deadline)) || e2e_fail "$name did not listen within 60 s"
        sleep 0.1
    done
    WITNESS_PORT=$(cat "$E2E_DIR/$name.port")
}

radicale_start "$E2E_DIR/radicale" "$tls/server.pem" "$tls/server.key"
trap 'witnesses_stop; radicale_stop; _e2e_cleanup' EXIT
netrc=$E2E_DIR/netrc
printf 'machine 127.0.0.1 login zol password secret\nmachine localhost login zol password secret\n' > "$netrc"
chmod 600 "$netrc"
anna=$fixture/ANNA
mkdir -p "$anna"
year_files texts "$anna" 41 42 43
push() { e2e_plain "$anna" '' "$prog" --caldav "$1" --netrc "$netrc" --timeout 20 "${@:2}"; }
# The run failed with exit code 1 and one error line naming URL (on the
# screen and on standard error) that holds TEXT; no password shown.
expect_refused() {
    local case=$1 url=$2 text=$3
    [ "$E2E_RC" = 1 ] || e2e_fail "$case: exit code $E2E_RC $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    [ "$(grep -c ERROR "$E2E_DIR/out")/$(grep -c . "$E2E_DIR/err")" = 1/1 ] ||
        e2e_fail "$case: not one error line: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    grep -qF "  ERROR: $url: $text" "$E2E_DIR/out" || e2e_fail "$case: no line '$url: $text': $(cat "$E2E_DIR/out")"
    grep -qF "$url: $text" "$E2E_DIR/err" || e2e_fail "$case: no line '$url: $text': $(cat "$E2E_DIR/err")"
    ! grep -qF secret "$E2E_DIR/out" "$E2E_DIR/err" || e2e_fail "$case: the password shown"
}

# Not trusted: the system's certificates alone do not know the private CA.
url="$RADICALE_URL/zol/{user}/" collection=$RADICALE_URL/zol/ANNA/
push "$url"
expect_refused "no --cacert" "$collection" "the certificate is not trusted"
[ "$(radicale_requests '[A-Z]*')" = 0 ] || e2e_fail "no --cacert: requests reached the server"

# With the site's own CA: the push goes through.
push "$url" --cacert "$tls/ca.pem"
[ "$E2E_RC" = 0 ] || e2e_fail "--cacert: exit code $E2E_RC $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
e2e_expect_lines "$E2E_DIR/out" "Pushed: $collection (3 sent, 0 unchanged, 0 deleted, 0 failed)"
[ "$(radicale_requests PUT)" = 3 ] || e2e_fail "--cacert: $(radicale_requests PUT) PUTs, not 3"

# A certificate of the same CA, but for another name.
witness_start other --tls "$tls/other.pem" "$tls/other.key"
push "https://127.0.0.1:$WITNESS_PORT/zol/{user}/" --cacert "$tls/ca.pem"
expect_refused "another name" "https://127.0.0.1:$WITNESS_PORT/zol/ANNA/" "the certificate is not trusted"
grep -q connection "$E2E_DIR/other.log" || e2e_fail "another name: the push never came"
! grep -qv '^connection$' "$E2E_DIR/other.log" || e2e_fail "another name: a request was sent: $(cat "$E2E_DIR/other.log")"

# Redirects to another host and port (the same login in the netrc): not
# followed; the first server had the request, the second has nothing.
witness_start target
target=http://localhost:$WITNESS_PORT
for code in 301 307; do
    witness_start "redirect$code" --answer "$code" "$target/zol/ANNA/"
    port=$WITNESS_PORT
    push "http://127.0.0.1:$port/zol/{user}/"
    expect_refused "$code" "http://127.0.0.1:$port/zol/ANNA/" "HTTP $code (a redirect, not followed)"
    grep -q '^REPORT /zol/ANNA/ ' "$E2E_DIR/redirect$code.log" || e2e_fail "$code: no request reached the first server"
    grep -q '^Authorization: Basic ' "$E2E_DIR/redirect$code.log" || e2e_fail "$code: the login was never sent"
    [ ! -s "$E2E_DIR/target.log" ] || e2e_fail "$code: the redirect was followed: $(cat "$E2E_DIR/target.log")"
done
echo "calendar e2e https: ok"
