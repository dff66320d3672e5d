#!/usr/bin/env bash
# The installer through pipes (the plain device), one case a row: options
# that answer its questions, keys for the rest, the exit code, the
# transcript's lines.  Options and keys give the same installation; end of
# input at the field creates nothing; --print copies README.DOC; choice 2
# from options; a directory that cannot be created keeps its own ending.
# Usage: plain.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"

install_layout
prog=$bin/zol-install
tree() { (cd "$c" && find . -type f -exec md5sum {} + | LC_ALL=C sort -k2); }
view="Do you wish to view README.DOC file now? (Y/N)"
print="Do you wish to print README.DOC? (Y/N)"

# name | options | keys | exit code | lines | what C: holds afterwards
# (installed: the tree of the first case; nothing; empty: the directory
# made before the question, nothing in it; keep: as the case left it)
cases=(
    "options|--yes --dir C:\\ZOL --upgrade --network none||0|ZOL directory set to:  C:\\ZOL;Creating directory:  C:\\ZOL;Your choice: 1;Your selection: 1;ZOL.COM;Checking global directory;$view N;$print N|first"
    "keys|-|\r\r11\r\r\rnn|0|Enter directory in which to install ZOL:;ZOL directory set to:  C:\\ZOL;$install_pause <Enter>;Your choice: 1;Your selection: 1;$view N;$print N|installed"
    "end of input at the field|-||1|Enter directory in which to install ZOL:;Program terminated by user|nothing"
    "end of input at the choice|--dir C:\\ZOL|\r|1|Creating directory:  C:\\ZOL;$install_pause <Enter>;Your choice: <end of input>;Program terminated by user|empty"
    "end of input at the network|--dir C:\\ZOL --yes --upgrade||1|Your choice: 1;Your selection: <end of input>;Program terminated by user|empty"
    "print|-y --dir c:\\zol --upgrade --network novell --print c:\\zol\\readme.txt||0|ZOL directory set to:  C:\\ZOL;Your selection: 3;$view N;$print Y;Enter output device or file (LPT1,LPT2,LPT3...): C:\\ZOL\\README.TXT;Printing...|keep"
    "readme shown, choice from a key|--yes --dir C:\\ZOL --readme show --network netbios|1|0|Your choice: 1;Your selection: 2;$view Y;$print N|keep"
    "remove old|--remove-old --yes --dir C:\\ZOL||0|Your choice: 2;Removing old ZOL files...;Checking global directory;  Deleting old module OLD.BIN;  Deleting old configuration|keep"
    "cannot create|--yes --dir C:\\NO\\SUCH --upgrade||1|ZOL directory set to:  C:\\NO\\SUCH;ERROR: cannot create directory:  C:\\NO\\SUCH;Program terminated abnormally|nothing"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name options keys rc lines after <<< "$row"
    [ "$options" = - ] && options=
    case $name in
    "remove old") printf 'old' > "$c/ZOL/OLD.BIN"; printf 'cfg' > "$c/ZOL/ZOL.CFG" ;;
    keep) ;;
    *) [ "$after" = keep ] || { rm -rf "$c"; mkdir -p "$c"; } ;;
    esac
    # shellcheck disable=SC2086
    e2e_plain "$dist" "$keys" "$prog" $options
    [ "$E2E_RC" = "$rc" ] || e2e_fail "$name: exit code $E2E_RC, expected $rc:
$(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    IFS=';' read -r -a want_lines <<< "$lines"
    e2e_expect_lines "$E2E_DIR/out" "${want_lines[@]}"
    case $after in
    first) tree > "$E2E_DIR/installed" ;;
    installed) tree | diff "$E2E_DIR/installed" - >&2 || e2e_fail "$name: another installation" ;;
    nothing) e2e_expect_folder "$c" "" ;;
    empty) e2e_expect_folder "$c" "ZOL " && e2e_expect_folder "$c/ZOL" "" ;;
    esac
done

# An error line that begins with a line end: the log's copy of its row
# ends with its reason.
rm -rf "$c" && mkdir -p "$c"
e2e_plain "$dist" '' "$prog" --yes --dir 'C:\NO\SUCH' --upgrade --log "$E2E_DIR/install.log"
grep -qF "] ERROR: cannot create directory:  C:\NO\SUCH: No such file or directory" \
    "$E2E_DIR/install.log" || e2e_fail "the log's error line lacks its reason: $(cat "$E2E_DIR/install.log")"

# The print case's copy: README.DOC with DOS line ends.
rm -rf "$c" && mkdir -p "$c"
e2e_plain "$dist" '' "$prog" -y --dir 'C:\ZOL' --upgrade --network none --print 'C:\ZOL\README.TXT'
[ "$E2E_RC" = 0 ] || e2e_fail "print: exit code $E2E_RC"
sed 's/\r$//; s/$/\r/' "$dist/README.DOC" > "$E2E_DIR/readme.txt"
e2e_expect_bytes "$E2E_DIR/readme.txt" "$c/ZOL/README.TXT"
echo "install e2e plain: ok"
