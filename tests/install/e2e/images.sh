#!/usr/bin/env bash
# Install from the two disk images of tools/make-distribution --images,
# drive A: reading them in place: the files of both disks are installed
# with their dates and times, the installed tree is the one an install
# from the same files copied into a folder makes, and the PROGRAM disk
# pause really changes the disk: with the second image gone at that moment
# the drive is not ready and the prompt comes again; with only the first
# image, ZOL.COM (only on the second) is not found.  An unattended run
# from the images installs it all.
# Usage: images.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/install/install_e2e.sh"
for tool in mkfs.fat mcopy strip; do command -v $tool >/dev/null || { echo "SKIP: no $tool"; exit 77; }; done
export MTOOLS_SKIP_CHECK=1

# The disks carry small stand-ins for the three programs (the test build,
# under the sanitizers, does not fit a floppy); the installer that runs is
# the test build itself.
standins=$E2E_DIR/standins
mkdir -p "$standins/bin"
cp -r "$bin/../share" "$standins/" || e2e_fail "no copy list beside $bin"
cp /usr/bin/true "$standins/bin/zol-install"
cp /usr/bin/false "$standins/bin/zol-calmove"
cp /usr/bin/echo "$standins/bin/zol-posttidy"
images=$E2E_DIR/images
"$src/tools/make-distribution" --images "$standins/bin" "$images" ||
    e2e_fail "make-distribution --images failed"
disk1=$images/DISK1.IMG disk2=$images/DISK2.IMG
# The same disks copied to a folder, as an administrator would.
folder=$E2E_DIR/folder
mkdir -p "$folder"
mcopy -m -i "$disk1" '::*' "$folder/" && mcopy -m -i "$disk2" '::*' "$folder/" ||
    e2e_fail "cannot copy the disks' files"
[ "$(ls "$folder" | wc -l)" = 73 ] || e2e_fail "the disks hold $(ls "$folder" | wc -l) files, not 73"
mdir -i "$disk1" ::ZOL.COM >/dev/null 2>&1 && e2e_fail "ZOL.COM is on the first disk"

# install_run C_DIR: from choice 1 with the first network to the exit.
install_run() {
    export DOSDRIVE_C=$1
    mkdir -p "$1"
    install_start
    install_accept_directory "Creating directory:  C:\\ZOL"
    install_to_menu
    install_choose_network 1
}
install_finish() {
    install_through_copy
    e2e_screen | grep -q ERROR && e2e_fail "an error during the copy"
    install_through_users
    install_decline_readme
    e2e_expect_exit 0
}

# From the images, started on no drive: A: is the first image.
dist=$E2E_DIR
export DOSDRIVE_A=$disk1:$disk2
install_run "$E2E_DIR/c-images"
mv "$disk2" "$disk2.away"
e2e_keys Enter
e2e_wait "Not ready reading drive A"
e2e_wait "Please insert ZOL PROGRAM disk"
mv "$disk2.away" "$disk2"
install_finish

# From the folder.
dist=$folder
export DOSDRIVE_A=$folder
install_run "$E2E_DIR/c-folder"
install_finish

# The same tree: names, bytes, and every copied file's date and time (the
# configuration made here is dated now).
a=$E2E_DIR/c-images/ZOL b=$E2E_DIR/c-folder/ZOL
[ "$(cd "$a" && LC_ALL=C ls -A)" = "$(cd "$b" && LC_ALL=C ls -A)" ] || e2e_fail "other names installed"
[ "$(ls -A "$a" | wc -l)" = 65 ] || e2e_fail "$(ls -A "$a" | wc -l) files installed, not 65"
for f in "$a"/*; do
    name=${f##*/}
    cmp -s "$f" "$b/$name" || e2e_fail "$name differs"
    [ "$name" = ZOL.CF5 ] && continue
    [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$b/$name")" ] || e2e_fail "$name dated otherwise"
    source=$name
    case $name in ZOL?*.COM) source=${name#ZOL} ;; esac
    [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$folder/$source")" ] ||
        e2e_fail "$name not dated as on the disk"
done

# Only the first image: the pause changes nothing, ZOL.COM is not there.
dist=$E2E_DIR
export DOSDRIVE_A=$disk1
install_run "$E2E_DIR/c-one"
e2e_keys Enter
e2e_wait "WORDS.MOD     ERROR: File not found"
e2e_wait "$install_pause"
e2e_keys Escape
e2e_expect_exit 1
[ -e "$E2E_DIR/c-one/ZOL/ZOL.COM" ] && e2e_fail "ZOL.COM was found"
[ -e "$E2E_DIR/c-one/ZOL/README.DOC" ] || e2e_fail "the first disk was not installed"

# Unattended, through pipes: the pause changes the image all the same.
export DOSDRIVE_A=$disk1:$disk2 DOSDRIVE_C=$E2E_DIR/c-plain
mkdir -p "$DOSDRIVE_C"
(cd "$E2E_DIR" && "$bin/zol-install" --plain --yes --dir='C:\ZOL' --upgrade --network=none \
    </dev/null >"$E2E_DIR/plain.out" 2>&1)
rc=$?
[ $rc = 0 ] || { cat "$E2E_DIR/plain.out" >&2; e2e_fail "unattended install: exit code $rc"; }
cmp -s "$E2E_DIR/c-plain/ZOL/ZOL.COM" "$folder/ZOL.COM" || e2e_fail "unattended: no ZOL.COM"
echo "PASS"
