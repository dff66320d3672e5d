# Helpers of the terminal device's end-to-end tests (e2e/*.sh here).  Each
# script is called with the directory of the built programs, the source
# dir and the termcheck program, and sources this file first.
# tmux reads and shows UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8
BIN_DIR=$1
SOURCE_DIR=$2
TERMCHECK=$3
. "$SOURCE_DIR/tests/e2e/lib.sh"
[ -x "$TERMCHECK" ] || { echo "no termcheck at '$TERMCHECK'" >&2; exit 1; }

# e2e_shell DIR CMD...: runs CMD like e2e_start, then prints what the next
# shell prompt would see: "PROMPT rc=<exit code> modes=<same|changed>",
# where modes says whether the terminal's modes are as before CMD.  The
# process id of CMD is in $E2E_DIR/pid.
e2e_shell() {
    local dir=$1; shift
    cat > "$E2E_DIR/shell.sh" <<'SCRIPT'
before=$(stty -g)
# The shell's own report of a signal ("Terminated") goes to a file.
exec 3>&2
{ (echo $BASHPID > "$E2E_DIR/pid"; exec "$@" 2>&3); } 2>"$E2E_DIR/shell.err"
rc=$?
after=$(stty -g)
[ "$before" = "$after" ] && modes=same || modes=changed
printf "PROMPT rc=%s modes=%s" "$rc" "$modes"
SCRIPT
    E2E_DIR=$E2E_DIR e2e_start "$dir" env E2E_DIR="$E2E_DIR" bash "$E2E_DIR/shell.sh" "$@"
}
