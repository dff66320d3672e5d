#!/usr/bin/env bash
# The format check of screen_printf, buffer_printf and report_error (its
# file's name marked once at most), compiled: each call of the table
# builds, or fails the build naming why.
# Usage: format_check.sh CXX SOURCE_DIR
set -uo pipefail
cxx=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failed=0
# WANT (ok, or the name the error gives) | the call
while IFS='|' read -r want call; do
    printf '#include <cstddef>\n#include <cstdint>\n#include "console/errors.h"\n#include "console/format.h"\n
enum Colour { RED };\nvoid f(char* b, const char* p) { (void)b; (void)p; %s; }\n' "$call" >"$tmp/t.cpp"
    if out=$("$cxx" -std=c++20 -fsyntax-only -I"$src" "$tmp/t.cpp" 2>&1); then
        [ "$want" = ok ] || { echo "built, expected $want: $call" >&2; failed=1; }
    elif [ "$want" = ok ]; then
        echo "refused: $call" >&2; echo "$out" | head -5 >&2; failed=1
    elif ! grep -q "$want" <<<"$out"; then
        echo "refused without naming $want: $call" >&2; echo "$out" | grep error: | head -3 >&2
        failed=1
    fi
done <<'CALLS'
ok|screen_printf("%d %u %x %o %c|%ld %D %lu %X %s %S %%", 1, 2u, short(3), uint16_t(4), 'c', int32_t(5), uint32_t(6), int32_t(7), RED, p, "text")
ok|buffer_printf(b, "%-*.*s|%04d|%5%", 8, 3, p, int8_t(1))
ok|buffer_printf(b, "no conversion")
ok|log_note_printf(" (%#s, %-#12s)", p, "name")
file_text_mark_is_not_before_s|screen_printf("%#x", 1)
ok|static constexpr char text[] = "EM%06lu.ZOL"; buffer_printf(b, text, int32_t(1))
more_conversions_than_arguments|screen_printf("%d %d", 1)
more_conversions_than_arguments|screen_printf("%*d", 1)
fewer_conversions_than_arguments|screen_printf("%d", 1, 2)
fewer_conversions_than_arguments|screen_printf("100%%", 1)
not_a_number_of_at_most_32_bits|screen_printf("%lu", 1ul)
not_a_number_of_at_most_32_bits|screen_printf("%d", sizeof(int))
not_a_number_of_at_most_32_bits|screen_printf("%d", int64_t(1))
not_a_number_of_at_most_32_bits|screen_printf("%d", p)
not_a_number_of_at_most_32_bits|screen_printf("%c", true)
not_text|screen_printf("%s", 1)
not_text|screen_printf("%s", (const unsigned char*)p)
not_in_the_language|screen_printf("%f", 1.0)
not_in_the_language|screen_printf("%i items", 1)
not_in_the_language|screen_printf("%+d", 1)
not_in_the_language|screen_printf("ends in %")
DosFormat|screen_printf(p)
ok|report_error(p, p, "  ERROR: file %#s of %u\\a\\n", error_name(p), 1u)
ok|report_host_error(p, nullptr, "folder %s: %s", error_name(p), p)
not_a_number_of_at_most_32_bits|report_error(p, p, "%d", error_name(p))
names one file|report_error(p, p, "%s %s", error_name(p), error_name(p))
more_conversions_than_arguments|report_error(p, p, "%s %s", error_name(p))
CALLS

# The unchecked forms are the wrappers' road alone: no program, site or
# platform file takes it.
if bypass=$(cd "$src" && grep -rnE '(printf_unchecked|error_unchecked|report_error_parts|error_words|buffer_vprintf|buffer_vprintf_leaving_out)\(' \
        --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=scratch . | grep -vE '^\./(console|tests/console)/'); then
    echo "unchecked formats outside console/: $bypass" >&2
    failed=1
fi
exit $failed
