#!/usr/bin/env bash
# Every C++ file of the project's own folders is laid out as the
# repository's .clang-format says: clang-format-14 finds nothing to change.
# Usage: formatting.sh SOURCE_DIR
set -euo pipefail
cd "$1"
command -v clang-format-14 >/dev/null || { echo "clang-format-14 is missing" >&2; exit 77; }
[ -f .clang-format ] || { echo "no .clang-format in $1" >&2; exit 1; }
folders=()
for folder in console site platform install calmove posttidy calendar tests fuzz bench tools; do
    [ -d "$folder" ] && folders+=("$folder")
done
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }
clang-format-14 --dry-run -Werror "${files[@]}"
echo "formatting: ${#files[@]} files laid out as .clang-format says"
