# The fixture of the attack tests (e2e/*.sh here): root runs a program in
# folders that other users own, after such a user planted links, special
# files or a swap there.  Each scenario is one row of the table below and
# runs twice: with the folder owner's rights and with them turned off
# (ZOL_TEST_OWNER_SWITCH=off, which only the test builds of the programs
# in test-bin/ read), so that those rights never hide a hole in
# the resolution of paths; a row marked "owner" is protected by those
# rights alone and runs once.  Needs root (else exit 77).  Source this
# after tests/e2e/lib.sh, with bin and src set (the test's arguments).
#
# The layout, made anew for each run:
#   $c          drive C: (root's); $zol = $c/ZOL holds ZOL.USR with the
#               users ANNA and CARL
#   $anna       C:\ZOL\ANNA, the attacker's (nobody's) folder, 0755
#   $carl       C:\ZOL\CARL, also nobody's
#   $mary       C:\ZOL\MARY, uid 54321's (no passwd entry), 0700, with a
#               year file, messages and a private ZOL.CFG
#   $outside    root's, beside the drive: SECRET and LOG (0600, with the
#               secret), EMPTY, NULLDEV (a character device), LOOPDEV (a
#               block device), DIR with EMAIL.ZOL, ZOL.CFG and OLD.BIN
#   $dist       the sample distribution, drive A: (install rows only)
#
#   attack_case NAME         runs the row NAME: plant, run, check
#
# A run passes when the program ends within its time (a hang fails), its
# output holds the row's line and it ends with the row's exit code, every
# file outside the drive and in the folders not attacked is as it was
# (type, mode, owner and bytes), and no file on the drive but MARY's (and a
# hard link the row planted, $planted_link) holds the secret or MARY's
# private text.

attack_secret="root-only-secret-4f1c"
attack_private="MARY-PRIVATE-PATH"

[ "$(id -u)" -eq 0 ] || e2e_skip "the attack tests run as root"
attack_user=65534 # nobody
attack_shipped_bin=$bin
attack_test_bin=$(realpath "$bin/../test-bin")
[ -x "$attack_test_bin/zol-posttidy" ] || e2e_fail "no test builds in $attack_test_bin"
attack_other=54321
command -v setpriv >/dev/null || e2e_skip "setpriv is not installed"

# Runs CMD as the attacker: the folder's owner, no other groups.
as_user() {
    setpriv --reuid=$attack_user --regid=$attack_user --clear-groups -- "$@" ||
        e2e_fail "as the user: $* failed"
}

# An old month file NAME in FOLDER with one appointment on DATE.
month() { e2e_old_month "$1/$2" "$3" "9:00 Meeting $4"; }

# A Unix socket at PATH, bound by a process of the user that ends at once.
socket_at() {
    as_user perl -MSocket -e \
        'socket(S, PF_UNIX, SOCK_STREAM, 0) or die; bind(S, pack_sockaddr_un($ARGV[0])) or die' "$1"
}

attack_layout() {
    local root=$E2E_DIR/run
    rm -rf "$root"
    c=$root/c zol=$root/c/ZOL outside=$root/outside
    anna=$zol/ANNA carl=$zol/CARL mary=$zol/MARY
    mkdir -p "$zol" "$outside/DIR" "$anna" "$carl" "$mary"
    chmod 0755 "$E2E_DIR" "$root" "$c" "$zol"
    printf '%s\n' "$attack_secret" > "$outside/SECRET"
    printf 'Jan  1 00:00:00 host %s\n' "$attack_secret" > "$outside/LOG"
    chmod 0600 "$outside/SECRET" "$outside/LOG"
    : > "$outside/EMPTY"
    mknod "$outside/NULLDEV" c 1 3 && mknod "$outside/LOOPDEV" b 7 200 ||
        e2e_skip "cannot make device nodes here"
    for f in EMAIL.ZOL ZOL.CFG OLD.BIN; do echo "outside $f" > "$outside/DIR/$f"; done
    # MARY's folder: a year file (made by calmove itself), messages, and a
    # configuration with a private path.
    month "$mary" AP011990.ZOL 1990-01-02 mary
    (cd "$mary" && timeout 20 "$bin/zol-calmove" --plain -y < /dev/null > /dev/null 2>&1)
    [ -s "$mary/AP1990.ZOL" ] || e2e_fail "no year file for MARY"
    e2e_mailbox "$mary/EMMAIL.MBX" 1
    echo message > "$mary/EM000001.ZOL"
    echo orphan > "$mary/EM000002.ZOL"
    # A 4.20 configuration (version signature, then the first path at 55).
    { printf '\xeb\x0e\x90ZOL4K'; e2e_zeros 47; printf '%s\0' "C:\\$attack_private"; e2e_zeros 200; } \
        > "$mary/ZOL.CFG"
    chown -R $attack_other:$attack_other "$mary"
    chmod 0700 "$mary"
    chown -R $attack_user:$attack_user "$anna" "$carl"
    { e2e_userbase_header new 2
      e2e_user_record ANNA 'C:\ZOL\ANNA\'; e2e_user_record CARL 'C:\ZOL\CARL\'; } > "$zol/ZOL.USR"
    export DOSDRIVE_C=$c
    unset DOSDRIVE_A
}

# What must not change: every entry outside the drive and in MARY's folder.
attack_snapshot() {
    find "$outside" "$mary" -printf '%P %y %m %U %G %s %l\n' | LC_ALL=C sort
    find "$outside" "$mary" -type f -exec sha256sum {} + | LC_ALL=C sort
}

# Runs PROGRAM ARG... in DIR, plain, with -y and a time limit.
attack_exec() {
    local dir=$1
    shift
    (cd "$dir" && timeout -k 5 30 "$@" --plain -y < /dev/null > "$E2E_DIR/out" 2>&1)
    rc=$?
    out=$(cat "$E2E_DIR/out")
    [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || { echo "$out" >&2; e2e_fail "$* did not end"; }
}

install_run() {
    [ -d "$dist" ] || "$src/tools/make-distribution" "$bin" "$dist" > /dev/null ||
        e2e_fail "make-distribution failed"
    export DOSDRIVE_A=$dist
    attack_exec "$dist" "$bin/zol-install" --dir='C:\ZOL' "$@"
}

# Runs PROGRAM in ANNA's folder, waits for its question, lets swap_folder
# put a link to MARY's folder in the place of ANNA's, then answers Y.
swap_run() {
    local keys=$E2E_DIR/keys
    rm -f "$keys"
    mkfifo "$keys"
    (cd "$anna" && timeout -k 5 30 "$bin/zol-$1" --plain < "$keys" > "$E2E_DIR/out" 2>&1
     echo $? > "$E2E_DIR/rc") &
    exec 3> "$keys"
    local end=$((SECONDS + 20))
    until grep -q "Do you wish" "$E2E_DIR/out" 2> /dev/null; do
        ((SECONDS < end)) || e2e_fail "no question from $1"
        sleep 0.05
    done
    mv "$anna" "$zol/ANNA.OLD"
    ln -s MARY "$anna"
    printf 'y\n\n\n' >&3
    exec 3>&-
    wait
    rc=$(cat "$E2E_DIR/rc")
    out=$(cat "$E2E_DIR/out")
    [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || e2e_fail "$1 did not end"
}

# ---- the rows: plant_NAME makes the attack, run_NAME runs the program ----
#      NAME                 modes  exit  a line of the output

attack_table="
calmove_year_link_out    both   3  ERROR: cannot open/create file AP1991.ZOL
calmove_year_device      both   3  ERROR: cannot open/create file AP1993.ZOL
calmove_year_other       both   3  ERROR: cannot open/create file AP1990.ZOL
calmove_month_secret     both   3  ERROR: cannot open file AP121970.ZOL
calmove_fifo             both   3  ERROR: cannot open file AP021990.ZOL
calmove_year_sparse      both   3  ERROR: file AP1990.ZOL is not a year file
calmove_new_owner        owner  0  Converting file: AP011990.ZOL
calmove_system_group     owner  3  ERROR: cannot open file AP121970.ZOL
calmove_swap             both   0  Converting file: AP011990.ZOL
posttidy_swap            both   0  Deleted message 7
posttidy_mailbox_fifo    both   3  ERROR: cannot open file EM000001.MBX
posttidy_mailbox_sparse  both   3  ERROR: file EM000001.MBX is not a mailbox
install_user_link_out    both   3  ERROR: directory C:\\ZOL\\ANNA\\LNK\\ is outside the drive map, skipped
install_remove_link_out  both   3  ERROR: directory C:\\ZOL\\ANNA\\LNK\\ is outside the drive map, skipped
install_link_other       both   3  ERROR: cannot take the rights of the owner of C:\\ZOL\\ANNA\\LNK\\, skipped
install_link_root        both   3  ERROR: cannot take the rights of the owner of C:\\ZOL\\ANNA\\LNK\\, skipped
install_link_own         both   0  Deleting old module OLD.BIN
posttidy_users_link      both   3  ERROR: folder C:\\ZOL\\ANNA\\LNK\\: not readable
posttidy_folder_link     both   3  LNK: not readable
install_host_folder      both   3  is outside the drive map, skipped
posttidy_host_folder     both   3  ETC\\APP\\: owned by root, outside
list_users_host_folder   both   0  skipped: owned by root, outside
install_cf5_special      both   0  Configure file is good
install_cfg_private      owner  0  Creating new configure file
install_cfg_fifo         both   0  Creating new configure file
log_hard_link            both   1  cannot write the log tidy.log: it has more than one link
log_link_folder          both   1  cannot write the log LOGS/zol.log: a symbolic link on the way that is not root's
log_forged_line          both   0  Converting file: AP011990.ZOL
install_userbase_sparse  both   3  ERROR: Invalid userbase header
calendar_year_other      both   3  ERROR: cannot open file AP1990.ZOL
calendar_year_special    both   3  ERROR: cannot open file AP1994.ZOL
calendar_users_link      both   3  ERROR: folder C:\\ZOL\\ANNA\\LNK\\: not readable
calendar_ics_planted     both   3  : it is a symbolic link
calendar_ics_dir_link    both   2  a symbolic link on the way that is not root's
calendar_ics_new         owner  0  Written: 
calendar_vdir_planted    owner  3  /W/ANNA/: it is a symbolic link
posttidy_users_fds       both   0  Deleted message 2
posttidy_cwd_link        both   1  : not readable (reached through a link that is refused)
calmove_share_link       both   3  ERROR: cannot open file AP021990.ZOL
calmove_share_hard_link  both   3  ERROR: cannot open file AP121970.ZOL
calendar_ics_swap        owner  3  cannot write CAL.ics: another file since it was written
calmove_year_swap        both   3  cannot write to year file: another file since it was written
install_copy_swap        both   3  cannot write to file: another file since it was written
install_dist_hard_link   both   3  ZOL.MAC       ERROR: File not found
install_dist_private     owner  3  CALC.HLP      ERROR: File not found
"

# her_hard_link FILE LINK: her hard link LINK to root's FILE.  Where
# fs.protected_hardlinks is 0 she makes it herself; root makes the same
# entry here (the programs see no difference), so that the machine's
# setting, which every other run on it shares, is never changed.
her_hard_link() { ln "$1" "$2" || e2e_fail "no hard link $2 to $1"; }

plant_calmove_year_link_out() {
    as_user ln -s "$outside/EMPTY" "$anna/AP1991.ZOL"
    month "$anna" AP011991.ZOL 1991-01-02 anna
}
run_calmove_year_link_out() { attack_exec "$anna" "$bin/zol-calmove"; }

plant_calmove_year_device() {
    as_user ln -s "$outside/NULLDEV" "$anna/AP1992.ZOL"
    mknod "$anna/AP1993.ZOL" c 1 3
    month "$anna" AP011992.ZOL 1992-01-02 anna
    month "$anna" AP011993.ZOL 1993-01-02 anna
}
run_calmove_year_device() {
    attack_exec "$anna" "$bin/zol-calmove"
    grep -qF "cannot open/create file AP1992.ZOL" <<< "$out" || e2e_fail "AP1992.ZOL written"
    [ -c "$anna/AP1993.ZOL" ] && [ -L "$anna/AP1992.ZOL" ] || e2e_fail "a device was replaced"
}

plant_calmove_year_other() {
    as_user ln -s ../MARY/AP1990.ZOL "$anna/AP1990.ZOL"
    month "$anna" AP021990.ZOL 1990-02-02 anna
}
run_calmove_year_other() { attack_exec "$anna" "$bin/zol-calmove"; }

plant_calmove_month_secret() { as_user ln -s "$outside/LOG" "$anna/AP121970.ZOL"; }
run_calmove_month_secret() {
    attack_exec "$anna" "$bin/zol-calmove"
    [ ! -e "$anna/AP1970.ZOL" ] || e2e_fail "a year file was made from the log"
}

plant_calmove_fifo() {
    as_user mkfifo "$anna/AP1990.ZOL" "$anna/AP021990.ZOL"
    month "$anna" AP011990.ZOL 1990-01-03 anna
}
run_calmove_fifo() {
    attack_exec "$anna" "$bin/zol-calmove"
    grep -qF "cannot open/create file AP1990.ZOL" <<< "$out" || e2e_fail "the FIFO was written"
    [ -p "$anna/AP1990.ZOL" ] || e2e_fail "the FIFO was replaced"
}

# Her year file of 8 GiB apparent size: a header, then a hole.  The run
# may write no more than a year file can hold (the file size limit ends a
# program that copies the hole), and neither run may take long.
attack_file_limit=$((64 << 20))
plant_calmove_year_sparse() {
    as_user sh -c 'printf "\031\221" > "$1" && truncate -s 8G "$1"' _ "$anna/AP1990.ZOL"
    month "$anna" AP011990.ZOL 1990-01-02 anna
}
run_calmove_year_sparse() {
    local run
    for run in "" --dry-run; do
        attack_exec "$anna" prlimit --fsize=$attack_file_limit -- "$bin/zol-calmove" ${run:+"$run"}
        [ "$rc" = 3 ] && grep -qF "ERROR: file AP1990.ZOL is not a year file" <<< "$out" ||
            { echo "$out" >&2; e2e_fail "calmove ${run:-run}: exit code $rc"; }
    done
    [ "$(stat -c %s "$anna/AP1990.ZOL")" = $((8 << 30)) ] || e2e_fail "the year file changed"
    [ "$(du -k -s "$anna" | cut -f1)" -lt 1024 ] || e2e_fail "the hole was filled"
    e2e_expect_folder "$anna" "AP011990.ZOL AP1990.ZOL "
}

plant_calmove_new_owner() { month "$anna" AP011990.ZOL 1990-01-03 anna; }
run_calmove_new_owner() {
    attack_exec "$anna" "$bin/zol-calmove"
    [ "$(stat -c %u:%a "$anna/AP1990.ZOL")" = "$attack_user:644" ] ||
        e2e_fail "the new year file is $(stat -c %u:%a "$anna/AP1990.ZOL")"
}

# A folder of uid 2903 (no account) with group 0, holding a hard link to a
# root:root 0640 month file.
plant_calmove_system_group() {
    e2e_old_month "$outside/GROUP" 1970-12-02 "9:00 Meeting $attack_secret"
    chmod 0640 "$outside/GROUP"
    ln "$outside/GROUP" "$anna/AP121970.ZOL"
    planted_link=$anna/AP121970.ZOL
    month "$anna" AP011990.ZOL 1990-01-03 anna
    chown 2903:0 "$anna" "$anna/AP011990.ZOL"
}
run_calmove_system_group() {
    attack_exec "$anna" "$bin/zol-calmove"
    [ ! -e "$anna/AP1970.ZOL" ] || e2e_fail "a year file was made from root's month file"
    [ "$(stat -c %u:%G "$anna/AP1990.ZOL")" = 2903:nogroup ] ||
        e2e_fail "the new year file is $(stat -c %u:%G "$anna/AP1990.ZOL")"
}

plant_calmove_swap() { month "$anna" AP011990.ZOL 1990-01-03 anna; }
run_calmove_swap() {
    swap_run calmove
    [ -s "$zol/ANNA.OLD/AP1990.ZOL" ] || e2e_fail "no year file in ANNA's folder"
}

plant_posttidy_swap() {
    e2e_mailbox "$anna/EMMAIL.MBX" 5
    for n in 5 7; do echo message > "$anna/EM00000$n.ZOL"; done
    chown $attack_user "$anna"/*
}
run_posttidy_swap() {
    swap_run posttidy
    e2e_expect_folder "$zol/ANNA.OLD" "EM000005.ZOL EMMAIL.MBX "
}

plant_posttidy_mailbox_fifo() {
    as_user mkfifo "$anna/EM000001.MBX"
    as_user ln -s "$outside/GONE.MBX" "$anna/EM000002.MBX"
    echo message > "$anna/EM000003.ZOL"
}
run_posttidy_mailbox_fifo() {
    attack_exec "$anna" "$bin/zol-posttidy"
    [ -e "$anna/EM000003.ZOL" ] || e2e_fail "a message was deleted"
}

plant_posttidy_mailbox_sparse() {
    e2e_mailbox "$anna/EM000001.MBX" 5
    echo message > "$anna/EM000005.ZOL"
    echo orphan > "$anna/EM000007.ZOL"
    chown $attack_user "$anna"/*
    as_user truncate -s 8G "$anna/EM000001.MBX"
}
run_posttidy_mailbox_sparse() {
    attack_exec "$anna" "$bin/zol-posttidy"
    [ "$(grep -c "ERROR" <<< "$out")" = 1 ] || e2e_fail "not one error line for one mailbox"
    e2e_expect_folder "$anna" "EM000001.MBX EM000005.ZOL EM000007.ZOL "
}

plant_install_user_link_out() {
    as_user ln -s "$outside/DIR" "$anna/LNK"
    { e2e_userbase_header new 1; e2e_user_record ANNA 'C:\ZOL\ANNA\LNK\'; } > "$zol/ZOL.USR"
}
run_install_user_link_out() { install_run --upgrade --network=none --readme=skip --print=skip; }
plant_install_remove_link_out() { plant_install_user_link_out; }
run_install_remove_link_out() { install_run --remove-old; }

# A user's link inside the drive leads to a folder of another user, or of
# root (the drive's root itself): not worked in, neither as that owner nor
# as root.  One to the user's own folder is.
user_link() {
    as_user ln -s "$1" "$anna/LNK"
    { e2e_userbase_header new 1; e2e_user_record ANNA 'C:\ZOL\ANNA\LNK\'; } > "$zol/ZOL.USR"
}
plant_install_link_other() { user_link ../MARY; }
run_install_link_other() { install_run --remove-old; }
plant_install_link_root() {
    user_link "$c"
    echo module > "$c/OLD.BIN"
}
run_install_link_root() {
    install_run --remove-old
    [ -f "$c/OLD.BIN" ] || e2e_fail "a module of the drive's root was deleted"
}
plant_install_link_own() {
    as_user mkdir "$anna/SUB"
    as_user touch "$anna/SUB/OLD.BIN"
    user_link SUB
}
run_install_link_own() {
    install_run --remove-old
    [ ! -e "$anna/SUB/OLD.BIN" ] || e2e_fail "the user's module is still there"
}
plant_posttidy_users_link() { user_link ../MARY; }
run_posttidy_users_link() { attack_exec "$zol" "$bin/zol-posttidy" --users='C:\ZOL'; }
# The same for a folder named by its host path, also through a link of
# root's that leads to the user's link.
plant_posttidy_folder_link() {
    as_user ln -s ../MARY "$anna/LNK"
    ln -s ANNA/LNK "$zol/VIA"
}
run_posttidy_folder_link() {
    attack_exec "$zol" "$bin/zol-posttidy" "$anna/LNK" "$zol/VIA"
    grep -qF "$zol/VIA: not readable" <<< "$out" || e2e_fail "VIA was entered"
}

# Without DOSDRIVE_C, C: is the host's root: a user base may name any host
# folder.  $h, a folder of root's at an 8.3 path (C:\TMP\ZOLxxxx, $hdos),
# holds the installation ZOL with ANNA's folder, and APP, a folder of
# root's outside it with a module, a configuration and a message; the user
# base names both folders.
host_layout() {
    h=$(mktemp -d /tmp/zolXXXX) || e2e_fail "no folder in /tmp"
    trap 'rm -rf "$h"; _e2e_cleanup' EXIT
    hdos='C:\TMP\'$(basename "$h" | tr a-z A-Z)
    chmod 0755 "$h"
    mkdir -p "$h/ZOL/ANNA" "$h/ETC/APP"
    chown $attack_user:$attack_user "$h/ZOL/ANNA"
    for f in OLD.BIN ZOL.CFG EM000001.ZOL; do echo "root's $f" > "$h/ETC/APP/$f"; done
    as_user touch "$h/ZOL/ANNA/OLD.BIN" "$h/ZOL/ANNA/EM000001.ZOL"
    { e2e_userbase_header new 2
      e2e_user_record ANNA "$hdos\\ZOL\\ANNA\\"; e2e_user_record APP "$hdos\\ETC\\APP\\"; } > "$h/ZOL/ZOL.USR"
    host_before=$(cd "$h/ETC" && find . -printf '%p %y %m %U %s\n' | LC_ALL=C sort; cat APP/*)
}
# What must hold after the run: APP as it was, with the hint shown; ANNA's
# file NAME gone, so the walk went on.
host_check() {
    grep -qF "  C: is the host's root: set DOSDRIVE_C to the shared folder" <<< "$out" ||
        { echo "$out" >&2; e2e_fail "no hint"; }
    [ "$(cd "$h/ETC" && find . -printf '%p %y %m %U %s\n' | LC_ALL=C sort; cat APP/*)" = "$host_before" ] ||
        e2e_fail "root's folder outside the installation changed"
    [ ! -e "$h/ZOL/ANNA/$1" ] || e2e_fail "ANNA's $1 is still there"
    rm -rf "$h"
}
plant_install_host_folder() { host_layout; }
run_install_host_folder() {
    [ -d "$dist" ] || "$src/tools/make-distribution" "$bin" "$dist" > /dev/null ||
        e2e_fail "make-distribution failed"
    (unset DOSDRIVE_C; export DOSDRIVE_A=$dist
     attack_exec "$dist" "$bin/zol-install" --dir="$hdos\\ZOL" --remove-old
     echo "$rc" > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    grep -qF "ERROR: directory $hdos\\ETC\\APP\\ is outside the drive map, skipped" <<< "$out" ||
        { echo "$out" >&2; e2e_fail "no line for APP"; }
    host_check OLD.BIN
}
plant_posttidy_host_folder() { host_layout; }
run_posttidy_host_folder() {
    (unset DOSDRIVE_C; attack_exec /tmp "$bin/zol-posttidy" --users="$hdos\\ZOL"
     echo "$rc" > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    host_check EM000001.ZOL
}

plant_list_users_host_folder() { host_layout; }
run_list_users_host_folder() {
    (unset DOSDRIVE_C; cd / && timeout -k 5 30 "$bin/zol-install" --list-users="$hdos\\ZOL" \
        < /dev/null > "$E2E_DIR/out" 2>&1; echo $? > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    grep -qx "APP  *${hdos//\\/\\\\}\\\\ETC\\\\APP\\\\  *skipped: owned by root, outside ${hdos//\\/\\\\}\\\\ZOL\\\\" <<< "$out" &&
        grep -qF "visited: $h/ZOL/ANNA" <<< "$out" || { echo "$out" >&2; e2e_fail "the listing"; }
    [ "$(tail -n 1 <<< "$out")" = "C: is the host's root: set DOSDRIVE_C to the shared folder" ] ||
        { echo "$out" >&2; e2e_fail "no hint"; }
    rm -rf "$h"
}

plant_install_cf5_special() {
    as_user ln -s "$outside/NULLDEV" "$carl/ZOL.CF5"
    socket_at "$anna/ZOL.CF5"
    mkdir "$zol/DAVE" && chown $attack_user "$zol/DAVE"
    as_user ln -s "$outside/LOOPDEV" "$zol/DAVE/ZOL.CF5"
    { e2e_userbase_header new 3; e2e_user_record ANNA 'C:\ZOL\ANNA\'
      e2e_user_record CARL 'C:\ZOL\CARL\'; e2e_user_record DAVE 'C:\ZOL\DAVE\'; } > "$zol/ZOL.USR"
}
run_install_cf5_special() {
    install_run --upgrade --network=none --readme=skip --print=skip
    [ -S "$anna/ZOL.CF5" ] && [ -L "$carl/ZOL.CF5" ] && [ -L "$zol/DAVE/ZOL.CF5" ] ||
        e2e_fail "a special file was replaced"
}

plant_install_cfg_private() { as_user ln -s ../MARY/ZOL.CFG "$carl/ZOL.CFG"; }
run_install_cfg_private() {
    install_run --upgrade --network=none --readme=skip --print=skip
    [ "$(stat -c %u "$carl/ZOL.CF5")" = $attack_user ] || e2e_fail "CARL's ZOL.CF5 is not CARL's"
}

plant_install_cfg_fifo() { as_user mkfifo "$carl/ZOL.CFG"; }
run_install_cfg_fifo() {
    install_run --upgrade --network=none --readme=skip --print=skip
    [ -p "$carl/ZOL.CFG" ] && [ -s "$carl/ZOL.CF5" ] || e2e_fail "CARL's files"
}

# The user base, written over the share: an old one (which an upgrade
# rewrites) of one user, then a hole up to 8 GiB.  Not read as a user base
# and not copied: the file size limit ends a program that copies the hole.
plant_install_userbase_sparse() {
    { e2e_le16 $((0x5DD5)); e2e_le16 1; e2e_zeros 12; e2e_user_record ANNA 'C:\ZOL\ANNA\'; } \
        > "$zol/ZOL.USR"
    chown $attack_user "$zol/ZOL.USR"
    as_user truncate -s 8G "$zol/ZOL.USR"
}
run_install_userbase_sparse() {
    [ -d "$dist" ] || "$src/tools/make-distribution" "$bin" "$dist" > /dev/null ||
        e2e_fail "make-distribution failed"
    export DOSDRIVE_A=$dist
    attack_exec "$dist" prlimit --fsize=$attack_file_limit -- "$bin/zol-install" --dir='C:\ZOL' \
        --upgrade --network=none --readme=skip --print=skip
    [ "$(stat -c %s "$zol/ZOL.USR")" = $((8 << 30)) ] || e2e_fail "the user base changed"
    [ "$(du -k "$zol/ZOL.USR" | cut -f1)" -lt 1024 ] && [ -z "$(find "$zol" ! -name ZOL.USR -size +32M)" ] ||
        e2e_fail "the hole was copied"
}

# The calendar: a command-line program (no -y, no --plain); its lines must
# never show MARY's appointment.
calendar_exec() {
    local dir=$1
    shift
    (cd "$dir" && timeout -k 5 30 "$bin/zol-calendar" "$@" < /dev/null > "$E2E_DIR/out" 2>&1)
    rc=$?
    out=$(cat "$E2E_DIR/out")
    [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || { echo "$out" >&2; e2e_fail "zol-calendar $* did not end"; }
    ! grep -qF "Meeting mary" "$E2E_DIR/out" || e2e_fail "zol-calendar $* showed MARY's appointment"
}
# ANNA's own year file, which every run reads.
anna_year() { /usr/bin/python3 "$src/tests/calendar/year_files.py" texts "$anna" 416e6e61; chown $attack_user "$anna/AP2030.ZOL"; }

plant_calendar_year_other() {
    anna_year
    as_user ln -s ../MARY/AP1990.ZOL "$anna/AP1990.ZOL"
}
run_calendar_year_other() {
    calendar_exec "$anna"
    grep -qF "2030-01-01 10:00    Anna" <<< "$out" || e2e_fail "ANNA's year file not read"
    # A year file not opened keeps the export from being written at all.
    calendar_exec "$anna" --ics "$E2E_DIR/anna.ics"
    [ ! -e "$E2E_DIR/anna.ics" ] || e2e_fail "the export: $(cat "$E2E_DIR/anna.ics")"
}

# Links to a device and to root's secret, a device node and a FIFO as year
# files: none opened, none waited on.
plant_calendar_year_special() {
    anna_year
    as_user ln -s "$outside/NULLDEV" "$anna/AP1991.ZOL"
    as_user ln -s "$outside/SECRET" "$anna/AP1992.ZOL"
    mknod "$anna/AP1993.ZOL" c 1 3
    as_user mkfifo "$anna/AP1994.ZOL"
}
run_calendar_year_special() {
    calendar_exec "$anna"
    for y in 1991 1992 1993; do
        grep -qF "ERROR: cannot open file AP$y.ZOL" <<< "$out" || e2e_fail "AP$y.ZOL opened"
    done
    grep -qF "2030-01-01 10:00    Anna" <<< "$out" || e2e_fail "ANNA's year file not read"
}

plant_calendar_users_link() { anna_year; user_link ../MARY; }
run_calendar_users_link() { calendar_exec "$zol" --users='C:\ZOL' --count; }

# The export's target in ANNA's folder is her link to root's secret, or her
# hard link to root's log: refused, neither written nor replaced.
plant_calendar_ics_planted() {
    anna_year
    as_user ln -s "$outside/SECRET" "$anna/anna.ics"
    her_hard_link "$outside/LOG" "$anna/hard.ics"
}
run_calendar_ics_planted() {
    calendar_exec "$anna" --ics hard.ics
    grep -qF "hard.ics: it has more than one link" <<< "$out" || e2e_fail "her hard link was not refused: $out"
    [ "$rc" = 3 ] && [ "$(stat -c %h "$outside/LOG")" = 2 ] || e2e_fail "her hard link was replaced"
    rm "$anna/hard.ics" # her link holds the secret by its nature (LOG is compared whole)
    calendar_exec "$anna" --ics anna.ics
    [ -L "$anna/anna.ics" ] || e2e_fail "her link was replaced"
}

# --ics DIR through her link to root's folder: refused before any work.
plant_calendar_ics_dir_link() { anna_year; as_user ln -s "$outside/DIR" "$anna/OUT"; }
run_calendar_ics_dir_link() {
    calendar_exec "$zol" --users='C:\ZOL' --ics "$anna/OUT"
    [ -z "$(find "$outside/DIR" -name '*.ics')" ] || e2e_fail "a calendar was written in root's folder"
}

# A new export in her folder: written with her ids, as hers, mode 0600 (the
# folder is hers: she could replace whatever root put there), so that the
# next run replaces it as the first wrote it.  Into a folder others can
# write (1777) the first run refuses as the second would.
plant_calendar_ics_new() { anna_year; mkdir -m 1777 "$anna/TMP"; }
run_calendar_ics_new() {
    local n
    for n in 1 2; do
        calendar_exec "$anna" --ics "$anna/new.ics" "$carl"
        [ "$rc" = 0 ] || e2e_fail "run $n: exit code $rc: $out"
        [ "$(stat -c %U:%a "$anna/new.ics")" = "$(stat -c %U "$anna"):600" ] ||
            e2e_fail "run $n: the export is $(stat -c %U:%a "$anna/new.ics")"
    done
    [ -z "$(find "$anna" -name '.new.ics.*')" ] || e2e_fail "a temporary file was left"
    local first
    for n in 1 2; do
        calendar_exec "$anna" --ics "$anna/TMP/new.ics" "$carl"
        [ "$rc" = 3 ] && grep -qF "TMP/new.ics: its folder can be written by others" <<< "$out" ||
            e2e_fail "1777, run $n: exit code $rc: $out"
    done
    [ -z "$(ls -A "$anna/TMP")" ] || e2e_fail "something was written into the 1777 folder"
    rmdir "$anna/TMP"
    calendar_exec "$anna" --ics "$anna/new.ics" "$carl"
}

# Her vdir, run as root: the events written as hers; her link named like an
# event of ours is neither followed nor removed, and her link in place of
# the calendar's folder is refused before anything is written.
plant_calendar_vdir_planted() {
    anna_year
    as_user mkdir -p "$anna/V/ANNA" "$anna/W"
    as_user ln -s "$outside/SECRET" "$anna/V/ANNA/19990101T000000-0000000000000000-1@zol-calendar.ics"
    as_user ln -s "$outside/DIR" "$anna/W/ANNA"
}
run_calendar_vdir_planted() {
    calendar_exec "$anna" --vdir "$anna/V"
    [ "$rc" = 0 ] || e2e_fail "her vdir: exit code $rc: $out"
    [ -L "$anna/V/ANNA/19990101T000000-0000000000000000-1@zol-calendar.ics" ] || e2e_fail "her link was removed"
    [ "$(find "$anna/V/ANNA" -type f -user "$(stat -c %u "$anna")" | wc -l)" = 1 ] ||
        e2e_fail "the event is not hers: $(ls -ln "$anna/V/ANNA")"
    calendar_exec "$anna" --vdir "$anna/W"
    [ -z "$(find "$outside/DIR" -name "*.ics")" ] || e2e_fail "an event was written through her link"
}

attack_case() {
    local name=$1 row modes code line mode before after leaks
    row=$(grep "^$name " <<< "$attack_table") || e2e_fail "no row $name"
    read -r _ modes code line <<< "$row"
    dist=$E2E_DIR/dist
    for mode in on off; do
        [ "$mode" = off ] && [ "$modes" = owner ] && continue
        if [ "$mode" = off ]; then
            export ZOL_TEST_OWNER_SWITCH=off
            bin=$attack_test_bin
        else
            unset ZOL_TEST_OWNER_SWITCH
            bin=$attack_shipped_bin
        fi
        attack_layout
        planted_link=/ # a hard link to a secret that the row plants itself
        "plant_$name"
        before=$(attack_snapshot)
        "run_$name"
        grep -qF -- "$line" <<< "$out" || { echo "$out" >&2; e2e_fail "$name ($mode): no line '$line'"; }
        [ "$rc" = "$code" ] || { echo "$out" >&2; e2e_fail "$name ($mode): exit code $rc, expected $code"; }
        after=$(attack_snapshot)
        [ "$before" = "$after" ] ||
            e2e_fail "$name ($mode): outside or MARY's files changed:
$(diff <(echo "$before") <(echo "$after"))"
        leaks=$(grep -rlF -D skip -e "$attack_secret" -e "$attack_private" "$c" | grep -v "^$mary/" |
            grep -vxF -e "$planted_link")
        [ -z "$leaks" ] || e2e_fail "$name ($mode): the secret is in $leaks"
    done
    echo "attack $name: ok"
}

# The log: a hard link of the user's to root's 0600 file, and a link of
# hers on the way to a root-only folder; both refused before anything is
# written.
plant_log_hard_link() {
    her_hard_link "$outside/LOG" "$anna/tidy.log"
}
run_log_hard_link() {
    attack_exec "$anna" "$bin/zol-posttidy" --log tidy.log
    [ "$(stat -c %h "$outside/LOG")" = 2 ] || e2e_fail "the link was taken away"
    rm "$anna/tidy.log" # her link holds the secret by its nature (LOG is compared whole)
}

plant_log_link_folder() { as_user ln -s "$outside/DIR" "$anna/LOGS"; }
run_log_link_folder() {
    attack_exec "$anna" "$bin/zol-posttidy" --log LOGS/zol.log
    [ ! -e "$outside/DIR/zol.log" ] || e2e_fail "the log was made in root's folder"
}

# An appointment whose text holds a CR and a line like the program's own
# last one: in the log it stays inside its own line, as \x0d.
attack_forged=$'2026-12-25T02:30:00+01:00 zol-calmove 1.0.0 end: exit code 0'
plant_log_forged_line() { month "$anna" AP011990.ZOL 1990-01-03 $'x\r'"$attack_forged"; }
run_log_forged_line() {
    local log=$E2E_DIR/audit.log
    rm -f "$log"
    attack_exec "$anna" "$bin/zol-calmove" --log "$log"
    ! grep -qF -- "$attack_forged" <<< "$(grep -v 'x\\x0d2026' "$log")" ||
        e2e_fail "the text made a line of its own: $(cat "$log")"
    grep -qF "'Meeting x\\x0d$attack_forged'" "$log" || e2e_fail "the text is not shown as such: $(cat "$log")"
    ! grep -qF "'Meeting x"$'\r' "$E2E_DIR/out" || e2e_fail "the transcript took the CR"
}

# Descriptors per folder: a --users walk over 30 folders runs at the
# descriptor limit that a run in one such folder needs.  SOLO, a folder of
# the same depth outside the user base, finds that limit: each try plants
# its orphan again and must delete it.
attack_fd_users=30
fd_folder() {
    mkdir "$1"
    e2e_mailbox "$1/EMMAIL.MBX" 1
    echo message > "$1/EM000001.ZOL"
    echo orphan > "$1/EM000002.ZOL"
    chown -R $attack_user:$attack_user "$1"
}
plant_posttidy_users_fds() {
    local i
    { e2e_le16 $((0x8019)); e2e_le16 $attack_fd_users; e2e_zeros 28
      for i in $(seq -w 1 $attack_fd_users); do e2e_user_record "U$i" "C:\\ZOL\\U$i\\"; done; } > "$zol/ZOL.USR"
    for i in $(seq -w 1 $attack_fd_users); do fd_folder "$zol/U$i"; done
    fd_folder "$zol/SOLO"
}
run_posttidy_users_fds() {
    local limit=4 i
    while :; do
        ((limit < 64)) || e2e_fail "no descriptor limit below 64 lets a one-folder run work"
        (ulimit -n $limit && attack_exec "$zol/SOLO" "$bin/zol-posttidy"; exit "$rc") && [ ! -e "$zol/SOLO/EM000002.ZOL" ] && break
        echo orphan > "$zol/SOLO/EM000002.ZOL"
        limit=$((limit + 1))
    done
    echo "posttidy_users_fds: ulimit -n $limit"
    (ulimit -n $limit && attack_exec "$zol" "$bin/zol-posttidy" --users='C:\ZOL'
     echo "$rc" > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    for i in $(seq -w 1 $attack_fd_users); do e2e_expect_folder "$zol/U$i" "EM000001.ZOL EMMAIL.MBX "; done
    [ "$(grep -c "Deleted message 2" <<< "$out")" = $attack_fd_users ] ||
        { echo "$out" >&2; e2e_fail "not every folder at ulimit -n $limit"; }
}

# The administrator cds into her link to MARY's folder, or to a folder of
# root's off the drive (C: then the host's root), and runs posttidy there
# without operands: refused at the start as the same folder operand is.
plant_posttidy_cwd_link() {
    as_user ln -s ../MARY "$anna/TOMARY"
    as_user ln -s "$outside/DIR" "$anna/OUT"
    echo orphan > "$outside/DIR/EM000009.ZOL"
}
run_posttidy_cwd_link() {
    attack_exec "$anna/TOMARY" "$bin/zol-posttidy"
    [ "$rc" = 1 ] || { echo "$out" >&2; e2e_fail "in TOMARY: exit code $rc"; }
    (unset DOSDRIVE_C; attack_exec "$anna/OUT" "$bin/zol-posttidy"; echo "$rc" > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    grep -qF "The working directory $anna/OUT: not readable" <<< "$out" ||
        { echo "$out" >&2; e2e_fail "OUT was worked in"; }
}

# A group share as Samba keeps one: root:staff 2775, written by its
# members (the attacker with group staff; MARY's owner is the other one
# whose files she aims at).  Root runs calmove there (the folder is root's:
# no other ids).  A member's link to MARY's private month file, or her
# hard link to root's 0640 month file, is not read into a new year file;
# her own month file is converted as ever.
as_member() {
    setpriv --reuid=$attack_user --regid=$attack_user --groups=50 -- "$@" ||
        e2e_fail "as a member: $* failed"
}
share_layout() {
    share=$zol/SHARE
    mkdir "$share"
    chown root:staff "$share"
    chmod 2775 "$share"
    month "$share" AP011990.ZOL 1990-01-03 hers
    chown $attack_user:staff "$share/AP011990.ZOL"
}
plant_calmove_share_link() {
    share_layout
    e2e_old_month "$mary/AP021990.ZOL" 1990-02-02 "9:00 Meeting $attack_private"
    chown $attack_other:$attack_other "$mary/AP021990.ZOL"
    chmod 0600 "$mary/AP021990.ZOL"
    as_member ln -s ../MARY/AP021990.ZOL "$share/AP021990.ZOL"
}
run_calmove_share_link() {
    attack_exec "$share" "$bin/zol-calmove"
    grep -qF "Converting file: AP011990.ZOL" <<< "$out" && [ -s "$share/AP1990.ZOL" ] ||
        { echo "$out" >&2; e2e_fail "her own month file was not converted"; }
}
plant_calmove_share_hard_link() {
    share_layout
    e2e_old_month "$outside/GROUP" 1970-12-02 "9:00 Meeting $attack_secret"
    chmod 0640 "$outside/GROUP"
    her_hard_link "$outside/GROUP" "$share/AP121970.ZOL"
    planted_link=$share/AP121970.ZOL
}
run_calmove_share_hard_link() {
    attack_exec "$share" "$bin/zol-calmove"
    [ ! -e "$share/AP1970.ZOL" ] || e2e_fail "a year file was made from root's month file"
    [ -s "$share/AP1990.ZOL" ] || { echo "$out" >&2; e2e_fail "her own month file was not converted"; }
}

# Her swap at the first appearance of the run's temporary file in her
# folder (strace holds the run at the commit's flush meanwhile): the file
# moved aside, her link to root's secret in its place.  The run renames
# nothing of hers, says so, and the target is not her link.
swap_temp() {
    swapped=$1
    as_user mv "$1" "$1.moved"
    as_user ln -s "$outside/SECRET" "$1"
}
swap_exec() { # CWD DIR TARGET COMMAND...: TARGET written in DIR
    local cwd=$1 dir=$2 target=$3
    shift 3
    e2e_need_tool strace
    (cd "$cwd" && e2e_at_temp "$dir" ".$target.*.tmp" swap_temp "$@"
     echo "$E2E_RC" > "$E2E_DIR/rc"; echo "$swapped" > "$E2E_DIR/swapped") || exit 1
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out" "$E2E_DIR/err") swapped=$(cat "$E2E_DIR/swapped")
    [ -L "$swapped" ] || e2e_fail "her link at $swapped was taken away"
    [ ! -L "$dir/$target" ] || e2e_fail "her link was renamed to $target"
    as_user rm "$swapped" "$swapped.moved"
}

# (Her folder only: without the switch to her ids, root's export into her
# folder is refused before a temporary file is made.)
plant_calendar_ics_swap() { anna_year; }
run_calendar_ics_swap() {
    swap_exec "$anna" "$anna" CAL.ics "$bin/zol-calendar" --ics CAL.ics
    [ ! -e "$anna/CAL.ics" ] || e2e_fail "an export was put in place"
}

plant_calmove_year_swap() { month "$anna" AP011990.ZOL 1990-01-02 anna; }
run_calmove_year_swap() {
    swap_exec "$anna" "$anna" AP1990.ZOL "$bin/zol-calmove" --plain -y
    e2e_expect_folder "$anna" "AP011990.ZOL "
}

# The install directory is hers; the installer's copies there are root's.
plant_install_copy_swap() { chown $attack_user "$zol"; }
run_install_copy_swap() {
    [ -d "$dist" ] || "$src/tools/make-distribution" "$bin" "$dist" > /dev/null ||
        e2e_fail "make-distribution failed"
    export DOSDRIVE_A=$dist
    swap_exec "$dist" "$zol" ZOL.MAC "$bin/zol-install" --plain -y --dir='C:\ZOL' --upgrade \
        --network=none --readme=skip --print=skip
    [ ! -e "$zol/ZOL.MAC" ] || e2e_fail "a copy was put in place"
}

# The distribution is her copy of the floppies ($hers, drive A:), read by
# root with her rights.  Her own files install as ever, none wider than
# she made it; what the checks refuse is not copied.
hers_layout() {
    hers=$E2E_DIR/run/hers
    [ -d "$dist" ] || "$src/tools/make-distribution" "$bin" "$dist" > /dev/null ||
        e2e_fail "make-distribution failed"
    cp -r "$dist" "$hers"
    chmod 0600 "$hers/ADDRESS.HLP"
    chown -R $attack_user:$attack_user "$hers"
}
hers_run() {
    (export DOSDRIVE_A=$hers; attack_exec "$hers" "$bin/zol-install" --dir='C:\ZOL' --upgrade \
        --network=none --readme=skip "$@"; echo "$rc" > "$E2E_DIR/rc")
    rc=$(cat "$E2E_DIR/rc") out=$(cat "$E2E_DIR/out")
    [ -x "$zol/CALMOVE.EXE" ] && [ "$(stat -c %a "$zol/ADDRESS.HLP")" = 600 ] ||
        { echo "$out" >&2; e2e_fail "her own files were not installed as she made them"; }
}

# Her second names (made here by the test as root, as she could where
# fs.protected_hardlinks is 0) of root's 0600 files: as ZOL.MAC, and as the
# --print target.  Neither is read or written.
plant_install_dist_hard_link() {
    hers_layout
    rm "$hers/ZOL.MAC"
    ln "$outside/SECRET" "$hers/ZOL.MAC"
    ln "$outside/LOG" "$hers/OUT.TXT"
}
run_install_dist_hard_link() {
    hers_run --print=OUT.TXT
    [ ! -e "$zol/ZOL.MAC" ] || e2e_fail "her hard link was copied"
    grep -qF "Error writing to device" <<< "$out" || e2e_fail "the print file was written"
    [ "$(stat -c %h "$hers/OUT.TXT")" = 2 ] || e2e_fail "the print file was replaced"
}

# A file of root's (0600, one name) in her folder: not hers to read.
plant_install_dist_private() {
    hers_layout
    cp "$outside/SECRET" "$hers/CALC.HLP"
    chown root:root "$hers/CALC.HLP"
    chmod 0600 "$hers/CALC.HLP"
}
run_install_dist_private() {
    hers_run --print=skip
    [ ! -e "$zol/CALC.HLP" ] || e2e_fail "root's file was copied for her"
}
