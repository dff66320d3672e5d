#!/usr/bin/env bash
# The rooms of platform/ keep to themselves: nothing in platform/bios
# includes a file of platform/dos and nothing in platform/dos one of
# platform/bios (the files of platform/ itself wire them together);
# the internal headers of platform/dos (internal.h, host.h) are included
# only from platform/dos itself and its tests in tests/platform/dos.  A
# program's folder includes no other program's; no program's folder is
# included by the rooms below the programs (console/, site/, platform/).
# Usage: layering.sh SOURCE_DIR
set -euo pipefail
root=$(realpath "$1")
cd "$root"

failed=0
offend() { echo "$1: $2" >&2; failed=1; }
programs=" install calmove posttidy calendar "
is_program() { [[ $programs == *" $1 "* ]]; }
is_room_below() { [[ " console site platform " == *" $1 "* ]]; }

# Every quoted include of a C++ file, as the paths it could name: beside
# the file, or from the root (the one include directory).
while IFS= read -r file; do
    dir=$(dirname "$file")
    while IFS= read -r line; do
        name=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$line")
        [ -n "$name" ] || continue
        for target in "$dir/$name" "$name"; do
            target=$(realpath -m --relative-to="$root" "$target")
            from=${file%%/*} to=${target%%/*}
            if is_program "$to" && [ "$from" != "$to" ]; then
                if is_program "$from"; then
                    offend "$file" "$from/ includes $target of another program"
                elif is_room_below "$from"; then
                    offend "$file" "$from/ includes $target of a program"
                fi
            fi
            case $file:$target in
            platform/bios/*:platform/dos/*) offend "$file" "platform/bios includes $target" ;;
            platform/dos/*:platform/bios/*) offend "$file" "platform/dos includes $target" ;;
            platform/dos/*:*) ;;
            tests/platform/dos/*:*) ;;
            tests/platform/host/*:platform/host/host.h) ;;
            platform/host/*:platform/host/host.h) ;;
            *:platform/dos/internal.h | *:platform/host/host.h)
                offend "$file" "includes $target, internal to platform/dos" ;;
            esac
        done
    done < <(grep -h '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . \( -path './.*' -o -path './build*' -o -path ./scratch \) -prune -o \
              -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)

[ "$failed" = 0 ] || exit 1
echo "layering: ok"
