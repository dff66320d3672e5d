#!/usr/bin/env bash
# layering.sh fails on each include it forbids: planted one at a time in
# a copy of the tree's sources, each must be named.
# Usage: layering_planted.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$src" && find . \( -path './.*' -o -path './build*' -o -path ./scratch \) -prune -o \
     -type f \( -name '*.h' -o -name '*.cpp' \) -print |
     while read -r f; do mkdir -p "$tmp/${f%/*}" && cp "$f" "$tmp/$f"; done)
bash "$src/tests/layering.sh" "$tmp" >/dev/null

failed=0
while read -r file include; do
    cp "$tmp/$file" "$tmp/$file.saved"
    echo "#include \"$include\"" >>"$tmp/$file"
    if out=$(bash "$src/tests/layering.sh" "$tmp" 2>&1); then
        echo "not refused: $include in $file" >&2
        failed=1
    elif ! grep -q "^$file: " <<<"$out"; then
        echo "refused without naming $file: $out" >&2
        failed=1
    fi
    mv "$tmp/$file.saved" "$tmp/$file"
done <<'PLANTS'
posttidy/tidy.cpp install/state.h
calmove/main.cpp posttidy/tidy.h
install/main.cpp calmove/yearfile.h
console/screen.cpp install/state.h
site/users.cpp install/state.h
platform/start.cpp posttidy/tidy.h
platform/bios/bios.cpp platform/dos/dos.h
platform/cp437/cp437.cpp platform/bios/terminal.h
platform/cp437/cp437.cpp platform/dos/dos.h
console/format.cpp platform/dos/internal.h
PLANTS
[ "$failed" = 0 ] && echo "layering refuses every planted include"
exit "$failed"
