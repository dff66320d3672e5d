# A real Samba server of the test's own: smbd on 127.0.0.1 and a free port,
# in a session of its own (smbd signals its whole process group as it
# ends), with its configuration, state, lock, cache, pid and ncalrpc
# folders in the test's temporary folder; nothing of the machine's own
# Samba configuration is read or touched.  Source this after
# tests/e2e/lib.sh.  Skips the test (77) without smbd, smbclient, or root
# (smbd takes the guest's ids for the share's files).
#
#   samba_start DIR       share DIR as //127.0.0.1/fix, guest access, the
#                         DOS PCs' names in code page 437 and the host's in
#                         UTF-8 (dos charset, unix charset), Samba's
#                         defaults otherwise (store dos attributes, map
#                         readonly = no, posix locking); DIR is given to
#                         the guest account, nobody
#   samba_client CMDS     smbclient on the share with the commands CMDS
#                         (its -c); its output on standard output
#   samba_attributes NAME the attributes smbd shows of NAME, in hexadecimal
#                         (allinfo's "attributes: RA (21)" gives 21)
#   samba_stop            stop it (also done at the test's end)

e2e_need_tool smbd smbclient
[ "$(id -u)" = 0 ] || e2e_skip "smbd needs root"

SAMBA_DIR=$E2E_DIR/samba
SAMBA_PID=
SAMBA_PORT=

# True when something listens on TCP port $1 of this host.
_samba_listening() {
    local hex
    hex=$(printf ':%04X ' "$1")
    grep -q "$hex.* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

samba_stop() {
    [ -n "$SAMBA_PID" ] || return 0
    local end=$((SECONDS + 20))
    kill -TERM -- "-$SAMBA_PID" 2>/dev/null
    while kill -0 -- "-$SAMBA_PID" 2>/dev/null && ((SECONDS < end)); do sleep 0.05; done
    kill -KILL -- "-$SAMBA_PID" 2>/dev/null
    wait "$SAMBA_PID" 2>/dev/null
    SAMBA_PID=
}
trap 'samba_stop; _e2e_cleanup' EXIT

samba_start() {
    local share=$1 d try end
    # The guest reaches the share through the test's folder.
    chmod 0755 "$E2E_DIR"
    mkdir -p "$SAMBA_DIR"
    for d in private state lock cache pid ncalrpc; do mkdir -p "$SAMBA_DIR/$d"; done
    chown -R nobody: "$share"
    for try in 1 2 3 4 5; do
        SAMBA_PORT=$((20000 + RANDOM % 40000))
        _samba_listening "$SAMBA_PORT" && continue
        cat > "$SAMBA_DIR/smb.conf" <<EOF
[global]
  server role = standalone server
  smb ports = $SAMBA_PORT
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  private dir = $SAMBA_DIR/private
  state directory = $SAMBA_DIR/state
  lock directory = $SAMBA_DIR/lock
  cache directory = $SAMBA_DIR/cache
  pid directory = $SAMBA_DIR/pid
  ncalrpc dir = $SAMBA_DIR/ncalrpc
  passdb backend = tdbsam:$SAMBA_DIR/private/passdb.tdb
  log file = $SAMBA_DIR/smbd.log
  log level = 1
  map to guest = Bad User
  guest account = nobody
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  dos charset = CP437
  unix charset = UTF-8
[fix]
  path = $share
  guest ok = yes
  guest only = yes
  read only = no
EOF
        setsid smbd --foreground --no-process-group -s "$SAMBA_DIR/smb.conf" \
            >"$SAMBA_DIR/smbd.out" 2>&1 </dev/null &
        SAMBA_PID=$!
        end=$((SECONDS + 30))
        while ((SECONDS < end)); do
            if ! kill -0 "$SAMBA_PID" 2>/dev/null; then
                # Most likely the port was taken meanwhile: another one.
                wait "$SAMBA_PID" 2>/dev/null
                SAMBA_PID=
                break
            fi
            if _samba_listening "$SAMBA_PORT" && samba_client "" >/dev/null 2>&1; then
                return 0
            fi
            sleep 0.05
        done
        [ -n "$SAMBA_PID" ] && break
    done
    cat "$SAMBA_DIR/smbd.out" "$SAMBA_DIR/smbd.log" >&2 2>/dev/null
    e2e_fail "smbd did not start"
}

samba_client() {
    smbclient -s "$SAMBA_DIR/smb.conf" -p "$SAMBA_PORT" -N //127.0.0.1/fix -c "$1"
}

samba_attributes() {
    samba_client "allinfo \"$1\"" 2>&1 | sed -n 's/^attributes: .*(\([0-9a-f]*\))$/\1/p'
}
