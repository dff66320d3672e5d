#!/usr/bin/env bash
# A man page renders without a warning, has every section an administrator
# looks for, and describes exactly the options that the program's --help
# lists.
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

help=$("$prog" --help </dev/null 2>&1) || fail "--help failed: $help"
# Options at the start of a word: -x, --long-name (up to an = or a blank).
options_in() {
    grep -oE -- '(^|[[:space:],[])--?[[:alnum:]][[:alnum:]-]*' | sed -E 's/^[[:space:],[]//' | LC_ALL=C sort -u
}
listed=$(options_in <<<"$help")
[ -n "$listed" ] || fail "--help lists no option"
described=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text" | grep -E '^ {7}-' | options_in)
[ "$described" = "$listed" ] ||
    fail "OPTIONS and --help differ (< --help, > man page):$(diff <(echo "$listed") <(echo "$described"))"
echo "man page $(basename "$page"): ok ($(wc -w <<<"$listed") options)"
