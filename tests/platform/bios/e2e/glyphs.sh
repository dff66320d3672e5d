#!/usr/bin/env bash
# The terminal device shows the 256 code-page-437 glyphs, the attributes 7,
# 15 and 31, and control bytes in text only as glyphs; no alternate screen.
. "$2/tests/platform/bios/terminal_e2e.sh"

e2e_start "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait READY
# Row 2 + n holds codes 16n to 16n+15 from column 4, one blank between.
e2e_expect_row 2 "      ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼"
e2e_expect_row 3 "    ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼"
e2e_expect_row 4 "      ! \" # \$ % & ' ( ) * + , - . /"
e2e_expect_row 9 "    p q r s t u v w x y z { | } ~ ⌂"
e2e_expect_row 10 "    Ç ü é â ä à å ç ê ë è ï î ì Ä Å"
e2e_expect_row 11 "    É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ"
e2e_expect_row 12 "    á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »"
e2e_expect_row 13 "    ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐"
e2e_expect_row 14 "    └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧"
e2e_expect_row 15 "    ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀"
e2e_expect_row 16 "    α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩"
e2e_expect_row 17 "    ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ "$'\xc2\xa0'

# Row 20: "grey" in 7, " white" in 15, " field" in 31, " blink" in 0x8E.
colours=$(e2e_row_colours 20)
want=$'\e[37m\e[40mgrey\e[97m white\e[44m field\e[5m\e[93m\e[40m blink'
case "$colours" in
"$want"*) ;;
*) e2e_fail "attributes of row 20: $(printf '%q' "$colours")" ;;
esac
[ "$(e2e_display '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is on"
e2e_keys x
e2e_expect_exit 0
e2e_expect_row 0 "END glyphs"

# Text holding ESC c (reset), ESC [ 2 J (clear), BEL, CR, LF, BS, CSI and SO
# shows as glyphs and changes nothing else.
e2e_start "$E2E_DIR" "$TERMCHECK" control
e2e_wait AFTER
e2e_expect_row 0 "CONTROL A←cB←[2JC•♪◙◘D¢1mE♫F"
e2e_expect_row 2 "AFTER"
colours=$(e2e_row_colours 2)
[ "$colours" = $'\e[37m\e[40mAFTER\e[0m\e[37m\e[40m' ] || [ "${colours#$'\e[37m\e[40mAFTER'}" != "$colours" ] \
    || e2e_fail "row 2 changed its colours: $(printf '%q' "$colours")"
e2e_keys x
e2e_expect_exit 0

# A UTF-8 locale that this host does not have: UTF-8 all the same; one
# in another character set: the ASCII and line-drawing fallback.
e2e_start "$E2E_DIR" env -u LC_ALL -u LC_CTYPE LANG=xx_YY.UTF-8 "$TERMCHECK" glyphs
e2e_wait READY
e2e_expect_row 2 "      ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼"
e2e_expect_row 10 "    Ç ü é â ä à å ç ê ë è ï î ì Ä Å"
e2e_keys x
e2e_expect_exit 0
e2e_start "$E2E_DIR" env -u LC_ALL -u LC_CTYPE LANG=xx_YY.ISO-8859-1 "$TERMCHECK" glyphs
e2e_wait READY
e2e_expect_row 10 "    C u e a a a a c e e e i i i A A"
e2e_keys x
e2e_expect_exit 0

# Without a UTF-8 locale the box characters come from the terminal's DEC
# line-drawing set (tmux marks them with SO and SI), the rest is ASCII.
e2e_start "$E2E_DIR" env LC_ALL=C LANG=C "$TERMCHECK" glyphs
e2e_wait READY
dec() { printf "\016%s\017 " "$@"; }
acs=$(e2e_row_colours 14 | sed "s/\x1b\[[0-9;]*m//g; s/ *\$//")
want="    $(dec m v w t q n t t m l v w t q n v)"
[ "$acs" = "${want% }" ] || e2e_fail "row 14 in the C locale: $(printf "%q" "$acs")"
e2e_expect_row 10 "    C u e a a a a c e e e i i i A A"
e2e_expect_row 2 "      ? ? ? \` ? ? ~ ? o o ? ? ? ? ?"
e2e_keys x
e2e_expect_exit 0
exit 0
