#!/usr/bin/env bash
# A --users (or --list-users) value that is no DOS path of a mapped drive
# (a host path, forward slashes, a drive not mapped, no drive) is a usage
# error of every program that walks a user base: exit code 2, one line
# that says what a DOS path looks like and which drives are mapped, and
# neither the user base nor a user's folder looked at (under strace).
# Usage: users_refused.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
e2e_need_tool strace

c=$E2E_DIR/c
zol=$c/ZOL
mkdir -p "$zol/ANNA"
{ e2e_userbase_header new 1; e2e_user_record ANNA 'C:\ZOL\ANNA\'; } > "$zol/ZOL.USR"
e2e_mailbox "$zol/ANNA/EMMAIL.MBX"
echo message > "$zol/ANNA/EM000002.ZOL"
before=$(e2e_snapshot "$c")

for value in "$zol" /srv/x 'C:/ZOL' 'Q:\ZOL' 'ZOL' 'C'; do
    for run in "zol-posttidy --yes --quiet --users" "zol-calmove --yes --users" \
        "zol-calendar --users" "zol-install --list-users"; do
        read -r prog options <<< "$run"
        # shellcheck disable=SC2086
        e2e_plain "$c" '' env ASAN_OPTIONS=detect_leaks=0 DOSDRIVE_C="$c" \
            strace -f -qq -e trace=%file -o "$E2E_DIR/trace" "$bin/$prog" $options "$value"
        [ "$E2E_RC" = 2 ] && [ ! -s "$E2E_DIR/out" ] ||
            e2e_fail "$run $value: exit code $E2E_RC: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
        option=${options##* }
        want="$prog: $option: '$value' is no DOS path of a mapped drive: a drive letter, a colon and backslashes, such as 'C:\\ZOL' (drives mapped here: C:). Try '--help'."
        [ "$(cat "$E2E_DIR/err")" = "$want" ] ||
            e2e_fail "$run $value: standard error: $(cat "$E2E_DIR/err")"
        ! grep -E "ZOL\\.USR|/ANNA" "$E2E_DIR/trace" >&2 ||
            e2e_fail "$run $value: the user base or a user's folder was looked at"
    done
done
[ "$(e2e_snapshot "$c")" = "$before" ] || e2e_fail "a refused walk changed the site"

# A DOS path of a mapped drive, in either case, walks.
for value in 'C:\ZOL' 'c:\zol\'; do
    e2e_plain "$c" '' env DOSDRIVE_C="$c" "$bin/zol-install" --list-users "$value"
    [ "$E2E_RC" = 0 ] || e2e_fail "--list-users $value: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
done
echo "posttidy e2e users_refused: ok"
