#!/usr/bin/env bash
# The options of the three programs: --help lists every long option on a
# line of its own and the exit codes; --version names the program, the
# product's version and this build's (the project's version); a usage
# error is one line on standard error, exit code 2, with nothing touched
# (no log made, the folder as it was) - the field limits of the installer
# checked before the run.
# Usage: options.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

version=$(sed -n 's/^project(zol_maintenance VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || e2e_fail "no project version in CMakeLists.txt"
folder=$E2E_DIR/c
mkdir -p "$folder/$(printf 'D%.0s' {1..50})"
printf 'message' > "$folder/EM000001.ZOL"
export DOSDRIVE_C=$folder
deep=$folder/$(printf 'D%.0s' {1..50})

common="help version yes plain log"
declare -A long=(
    [zol-posttidy]="$common dry-run users"
    [zol-calmove]="$common dry-run users"
    [zol-install]="$common dir upgrade remove-old network readme print list-users"
)
declare -A product=(
    [zol-posttidy]="EMAIL Files Cleanup Program, Version 4.20"
    [zol-calmove]="Appointment Files Convert Program, Version 4.30"
    [zol-install]="Installation Program, Version 4.90"
)
for p in zol-posttidy zol-calmove zol-install; do
    e2e_plain "$folder" '' "$bin/$p" --help
    [ "$E2E_RC" = 0 ] && [ ! -s "$E2E_DIR/err" ] || e2e_fail "$p --help: exit code $E2E_RC"
    for o in ${long[$p]}; do
        grep -qE "^  (-[a-zA-Z], |    )--$o([= ]|\$)" "$E2E_DIR/out" || e2e_fail "$p --help has no line for --$o"
    done
    for code in 0 1 2 3; do
        grep -qE "^  $code  " "$E2E_DIR/out" || e2e_fail "$p --help does not explain exit code $code"
    done
    e2e_plain "$folder" '' "$bin/$p" -V
    [ "$E2E_RC" = 0 ] || e2e_fail "$p -V: exit code $E2E_RC"
    printf '%s\n' "$p $version" "${product[$p]}" | diff - "$E2E_DIR/out" >&2 || e2e_fail "$p -V"
done

# program | cwd | arguments (split at commas) | the message after "PROGRAM: "
errors=(
    "zol-posttidy|$folder|--bogus|unknown option '--bogus'"
    "zol-posttidy|$folder|-x|unknown option '-x'"
    "zol-posttidy|$folder|--users=C:\\ZOL,A|--users and FOLDER operands do not go together"
    "zol-calmove|$folder|--log|option '--log' needs a value"
    "zol-posttidy|$folder|--log=|--log: the file name is empty"
    "zol-install|$folder|--log=,--yes|--log: the file name is empty"
    "zol-calmove|$folder|--dry-run=yes|option '--dry-run' takes no value"
    "zol-posttidy|$folder|--yes,-xy|unknown option '-x'"
    "zol-calmove|$folder|--=yes|unknown option '--=yes'"
    "zol-install|$folder|stray|unexpected argument 'stray'"
    "zol-install|$folder|--dir=C:\\MY ZOL|--dir: no blank or control character"
    "zol-install|$folder|--dir=C:\\$(printf 'X%.0s' {1..47})|--dir: more than 49 characters"
    "zol-install|$deep|--dir=$(printf 'Y%.0s' {1..12})|--dir: the directory C:\\$(printf 'D%.0s' {1..50})\\$(printf 'Y%.0s' {1..12}) has more than 62 characters"
    "zol-install|$folder|--print=$(printf 'P%.0s' {1..24})|--print: more than 23 characters"
    "zol-install|$folder|--network=token|--network: 'token' is none of none, netbios, novell"
    "zol-install|$folder|--readme=maybe|--readme: 'maybe' is none of skip, show"
    "zol-install|$folder|--upgrade,--remove-old|--upgrade and --remove-old do not go together"
    "zol-install|$folder|--remove-old,--readme=show|--network, --readme and --print go with choice 1, not --remove-old"
    "zol-install|$folder|--list-users=C:\\ZOL|--list-users goes with no other option"
    "zol-install|$folder|--list-users=C:\\$(printf 'L%.0s' {1..62})|--list-users: the directory has more than 62 characters"
)
before=$(e2e_snapshot "$folder")
for row in "${errors[@]}"; do
    IFS='|' read -r p dir args message <<< "$row"
    IFS=',' read -r -a argv <<< "$args"
    e2e_plain "$dir" 'y\n' "$bin/$p" --log "$E2E_DIR/log" "${argv[@]}"
    [ "$E2E_RC" = 2 ] || e2e_fail "$p $args: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    [ "$(cat "$E2E_DIR/err")" = "$p: $message. Try '--help'." ] ||
        e2e_fail "$p $args: '$(cat "$E2E_DIR/err")'"
    [ ! -s "$E2E_DIR/out" ] || e2e_fail "$p $args wrote to its output"
    [ ! -e "$E2E_DIR/log" ] || e2e_fail "$p $args made its log"
done
[ "$(e2e_snapshot "$folder")" = "$before" ] || e2e_fail "a usage error touched the folder"
echo "install e2e options: ok"
