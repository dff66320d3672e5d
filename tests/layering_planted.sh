#!/usr/bin/env bash
# layering.sh fails on each include it forbids: planted all at once in a
# copy of the tree's sources (the copy itself passing first), each must be
# named by its file and the header it includes.  One run of the checker
# over the planted copy, so that the test stays fast on a loaded machine.
# Usage: layering_planted.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# One copy, by one tar each way.
(cd "$src" && find . \( -path './.*' -o -path './build*' -o -path ./scratch \) -prune -o \
     -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | tar --null -T - -cf -) | tar -xf - -C "$tmp"
bash "$src/tests/layering.sh" "$tmp" >/dev/null

plants=$(cat <<'PLANTS'
posttidy/tidy.cpp install/state.h
calmove/main.cpp posttidy/tidy.h
install/main.cpp calmove/yearfile.h
console/screen.cpp install/state.h
site/users.cpp install/state.h
platform/start.cpp posttidy/tidy.h
platform/bios/bios.cpp platform/dos/dos.h
platform/cp437/cp437.cpp platform/bios/terminal.h
platform/cp437/cp437.cpp platform/dos/dos.h
platform/bios/terminal.cpp platform/host/hostio.h
platform/dos/search.cpp platform/bios/bios.h
console/format.cpp platform/dos/internal.h
console/format.cpp platform/host/host.h
site/users.cpp platform/host/system.h
platform/host/files.cpp platform/dos/internal.h
platform/host/text.cpp platform/dos/dos.h
platform/host/posix/host.cpp platform/end.h
platform/dos/files.cpp platform/host/win32/utf8.h
platform/start.cpp platform/host/win32/posix.h
platform/host/files.cpp platform/host/posix/host.cpp
platform/host/posix/host.cpp platform/host/win32/posix.h
platform/bios/win32/console.cpp platform/host/posix/host.cpp
PLANTS
)
while read -r file include; do
    echo "#include \"$include\"" >>"$tmp/$file"
done <<<"$plants"
if out=$(bash "$src/tests/layering.sh" "$tmp" 2>&1); then
    echo "not refused: any of the planted includes" >&2
    exit 1
fi
failed=0
while read -r file include; do
    named=false
    while IFS= read -r line; do
        [[ $line == "$file: "*"$include"* ]] && named=true
    done <<<"$out"
    $named || { echo "not refused, or refused without naming $file: $include" >&2; failed=1; }
done <<<"$plants"
[ "$failed" = 0 ] && echo "layering refuses every planted include"
exit "$failed"
