#!/usr/bin/env bash
# A man page renders without a warning, has every section an administrator
# looks for, and names every option that the program's --help lists.
# Usage: man_page.sh PROGRAM PAGE
set -uo pipefail
prog=$1 page=$2
fail() { echo "FAIL: $(basename "$page"): $*" >&2; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l warns: $warnings"
fi

text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done

help=$("$prog" --help </dev/null 2>/dev/null)
if [ $? -ne 0 ] || [ -z "$help" ]; then
    echo "SKIP: $(basename "$prog") has no --help yet"
    exit 77
fi
# Options as --help lists them: -x and --long-name at the start of a word.
options=$(grep -oE -- '(^|[[:space:],[])--?[[:alnum:]][[:alnum:]-]*' <<<"$help" |
          sed -E 's/^[[:space:],[]//' | LC_ALL=C sort -u)
[ -n "$options" ] || fail "--help lists no option"
for option in $options; do
    grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" <<<"$text" ||
        fail "option $option of --help is not in the man page"
done
echo "man page $(basename "$page"): ok ($(wc -w <<<"$options") options)"
