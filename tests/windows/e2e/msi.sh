#!/usr/bin/env bash
# The installer (scripts/build-windows --msi) in a wine prefix of the
# test's own: msiexec /i puts the programs, README, licence, formats.txt
# and examples in "C:\Program Files\ZOL maintenance", the folder on the
# system PATH (a new cmd finds zol-posttidy) and each program as an event
# source with itself as message file; an older version (the same files as
# 0.9.0) is replaced, leaving one installed product and one PATH entry;
# msiexec /x leaves no file, PATH entry or registry key of ours.
# Usage: msi.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
build=$(dirname "$windows")
. "$src/tests/e2e/lib.sh"
version=$(sed -n 's/^project(zol_maintenance VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
msi=$build/zol-maintenance-$version-win64.msi
[ -f "$msi" ] || e2e_skip "no installer in $build (wixl and msibuild, packages wixl and msitools, are missing)"
. "$src/tests/windows/windows_e2e.sh"
win_private_prefix

"$src/windows/make-msi" "$build/zol-maintenance-$version-win64" 0.9.0 "$E2E_DIR/old.msi" \
    > "$E2E_DIR/make-msi" 2>&1 || e2e_fail "make-msi 0.9.0 failed: $(cat "$E2E_DIR/make-msi")"

folder="$WINEPREFIX/drive_c/Program Files/ZOL maintenance"
installed='C:\Program Files\ZOL maintenance'
sources='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

msiexec() {   # ARG...: msiexec, which must succeed
    win_run "$E2E_DIR" '' msiexec "$@" /qn
    [ "$E2E_RC" = 0 ] || e2e_fail "msiexec $*: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
}
reg_query() {   # KEY [ARG...]: reg query's lines, in $E2E_DIR/out
    win_run "$E2E_DIR" '' reg query "$@"
    tr -d '\r' < "$E2E_DIR/out" > "$E2E_DIR/reg"
}
products() {   # the versions of the installed products named ZOL maintenance
    reg_query "$uninstall" /s
    awk '/^HKEY/ { name = ""; shown = "" }
         $1 == "DisplayName" { $1 = $2 = ""; name = substr($0, 3) }
         $1 == "DisplayVersion" { shown = $3 }
         name == "ZOL maintenance" && shown != "" { print shown; name = "" }' "$E2E_DIR/reg" | sort | tr '\n' ' '
}
path_entries() {   # how often the system PATH holds the folder
    reg_query "$environment" /v PATH
    grep -o -i -F "$installed" "$E2E_DIR/reg" | wc -l
}

installed_whole() {   # what an installation of this version holds
    [ "$(products)" = "$version " ] || e2e_fail "installed: the products $(products)"
    [ "$(path_entries)" = 1 ] || e2e_fail "the system PATH: $(cat "$E2E_DIR/reg")"
    (cd "$folder" && find . -type f | LC_ALL=C sort | tr '\n' ' ') > "$E2E_DIR/files"
    local want="./LICENSE.txt ./README.txt ./examples/zol-posttidy-nightly.cmd ./examples/zol-posttidy-nightly.xml "
    want+="./formats.txt ./zol-calendar.exe ./zol-calmove.exe ./zol-install.exe ./zol-posttidy.exe "
    [ "$(cat "$E2E_DIR/files")" = "$want" ] || e2e_fail "installed: $(cat "$E2E_DIR/files")"
    cmp -s "$folder/zol-posttidy.exe" "$windows/zol-posttidy.exe" || e2e_fail "the installed zol-posttidy.exe is another"
    local p
    for p in install calmove posttidy calendar; do
        reg_query "$sources\\zol-$p"
        grep -qE "^ +EventMessageFile +REG_(EXPAND_)?SZ +${installed//\\/\\\\}\\\\zol-$p\\.exe\$" "$E2E_DIR/reg" &&
            grep -qE '^ +TypesSupported +REG_DWORD +0x7$' "$E2E_DIR/reg" ||
            e2e_fail "the event source zol-$p: $(cat "$E2E_DIR/reg")"
    done
}
removed_whole() {   # nothing of ours is left
    [ ! -e "$folder" ] || e2e_fail "left in Program Files: $(cd "$folder" && find .)"
    [ "$(products)" = "" ] || e2e_fail "after the uninstall, the products: $(products)"
    [ "$(path_entries)" = 0 ] || e2e_fail "the system PATH after the uninstall: $(cat "$E2E_DIR/reg")"
    local p
    for p in install calmove posttidy calendar; do
        reg_query "$sources\\zol-$p"
        [ "$E2E_RC" != 0 ] || e2e_fail "the event source zol-$p is left: $(cat "$E2E_DIR/reg")"
    done
}

msiexec /i "$(win_path "$msi")"
installed_whole
# A new command prompt finds the programs by the PATH.
win_run "$E2E_DIR" '' cmd /c zol-posttidy --version
grep -q "^zol-posttidy $version" "$E2E_DIR/out" ||
    e2e_fail "cmd /c zol-posttidy --version: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
msiexec /x "$(win_path "$msi")"
removed_whole

# The upgrade.  (Wine's removal of the old PATH entry leaves its ";", and
# its cmd stops at the empty entry that follows: the PATH is counted here,
# not searched.)
msiexec /i "$(win_path "$E2E_DIR/old.msi")"
[ "$(products)" = "0.9.0 " ] || e2e_fail "after installing 0.9.0, the products: $(products)"
msiexec /i "$(win_path "$msi")"
installed_whole
msiexec /x "$(win_path "$msi")"
removed_whole
echo "windows e2e msi: installed, upgraded from 0.9.0, on the PATH, event sources, removed whole"
