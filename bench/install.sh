#!/usr/bin/env bash
# Benchmark of install's copy part: a sample distribution whose files add
# up to 200 MB (the 21 modules made big) is installed into an empty C:\ZOL
# in plain mode, every answer given by options; the copy part runs from the
# line "Copying ZOL files..." to the pause after the last module, every
# file in place flushed to disk.  The same files are copied with cp -p
# into an empty folder on the same disk, followed by sync and alone.
# Rounds alternate the three; the best times and their ratios are printed.
# Usage: bench/install.sh   (release build in build-bench/; MB and ROUNDS
# in the environment make a smaller or longer run)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zol-bench-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
dist=$work/dist
"$root/tools/make-distribution" "$bin" "$dist" >/dev/null
# Spread what is missing to 200 MB over the 21 modules, keeping their dates.
total=$((${MB:-200} * 1024 * 1024))
have=$(du -cb "$dist"/* | tail -1 | cut -f1)
per_module=$(((total - have) / 21))
head -c "$per_module" /dev/urandom >"$work/chunk"
for m in "$dist"/*.MOD; do
    stamp=$(stat -c %Y "$m")
    cat "$m" "$work/chunk" >"$m.new" && mv "$m.new" "$m"
    touch -d "@$stamp" "$m"
done
rm "$work/chunk"
last_module=$(cd "$dist" && ls ./*.MOD | tail -1)
last_module=${last_module#./}
echo "distribution: $(ls "$dist" | wc -l) files, $(du -cb "$dist"/* | tail -1 | cut -f1) bytes"

# The files that install copies with answer 1 (no network variants, not
# INSTALL.EXE), for cp.
mapfile -t copied < <(cd "$dist" && ls | grep -v -e '^INSTALL\.EXE$' -e 'NB\.COM$' -e 'IPX\.COM$')
cat "$dist"/* >/dev/null # the sources in the page cache for every run

ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d\n", (b - a) * 1000 }'; }

run_install() {
    local c=$work/c start="" end="" stamp line
    rm -rf "$c"
    mkdir -p "$c"
    sync
    # Each line of the transcript with the time it came.
    while IFS= read -r line; do
        stamp=$EPOCHREALTIME
        case $line in
            "Copying ZOL files..."*) start=$stamp ;;
            "$last_module"*) end=next ;;
            "Hit any key"*) [ "$end" = next ] && end=$stamp ;;
        esac
    done < <(cd "$dist" && DOSDRIVE_A=$dist DOSDRIVE_C=$c "$bin/zol-install" --plain --yes \
        --dir='C:\ZOL' --upgrade --network=none --readme=skip --print=skip </dev/null)
    [ -n "$start" ] && [ -n "$end" ] && [ "$end" != next ] || { echo "install: no copy part seen" >&2; exit 1; }
    local f t
    for f in "${copied[@]}"; do
        case $f in ALARM.COM | CLIP.COM | MAIL.COM | PHONE.COM) t=ZOL$f ;; *) t=$f ;; esac
        cmp -s "$dist/$f" "$c/ZOL/$t" || { echo "install: $t differs" >&2; exit 1; }
    done
    ms_between "${start/,/.}" "${end/,/.}"
}

run_cp() { # $1: "sync" to flush after the copy
    local c=$work/cp start
    rm -rf "$c"
    mkdir -p "$c"
    sync
    start=$EPOCHREALTIME
    (cd "$dist" && cp -p "${copied[@]}" "$c/")
    if [ "${1:-}" = sync ]; then sync; fi
    ms_between "${start/,/.}" "$EPOCHREALTIME"
}

best() { printf '%s\n' "$@" | sort -n | head -1; }
inst=() cp=() cps=()
for ((r = 0; r < ${ROUNDS:-5}; r++)); do
    inst+=("$(run_install)") cps+=("$(run_cp sync)") cp+=("$(run_cp)")
done
i=$(best "${inst[@]}") s=$(best "${cps[@]}") p=$(best "${cp[@]}")
rm -rf "$work/c" "$work/cp"

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "install, copy part:   $i ms   (runs: ${inst[*]})"
echo "cp -p, then sync:     $s ms   (runs: ${cps[*]})"
echo "cp -p alone:          $p ms   (runs: ${cp[*]})"
echo "ratio install / (cp -p + sync): $(bench_ratio "$i" "$s")"
echo "ratio install / cp -p:          $(bench_ratio "$i" "$p")" \
    "(cp may move the data inside the kernel with copy_file_range and leaves it" \
    "unflushed; install copies through its 16 KB work buffer and flushes each file)"
