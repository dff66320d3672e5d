#!/usr/bin/env bash
# Benchmark of install: a sample distribution whose files add up to 200 MB
# (the 21 modules made big) is installed into an empty C:\ZOL, in an 80x25
# tmux terminal, from the start to the end of the program (the keys typed
# by the script, no network, README not shown).  The same files are then
# copied with cp -p into an empty folder on the same disk, and with cp -p
# followed by sync (install puts each file in place flushed to disk).
# Each is run three times; the best wall times and their ratios are printed,
# with the same install run on the small sample distribution as the fixed
# cost of the dialogue through tmux.
# Usage: bench/install.sh   (release build in build-bench/; MB in the
# environment makes a smaller distribution)
set -euo pipefail
. "$(dirname "$0")/lib.sh"

E2E_TIMEOUT=${E2E_TIMEOUT:-600}
. "$root/tests/e2e/lib.sh"

dist=$E2E_DIR/dist
"$root/tools/make-distribution" "$bin" "$dist"
cp -a "$dist" "$E2E_DIR/small"
# Spread what is missing to 200 MB over the 21 modules, keeping their dates.
total=$((${MB:-200} * 1024 * 1024))
have=$(du -cb "$dist"/* | tail -1 | cut -f1)
per_module=$(( (total - have) / 21 ))
head -c "$per_module" /dev/urandom >"$E2E_DIR/chunk"
for m in "$dist"/*.MOD; do
    stamp=$(stat -c %Y "$m")
    cat "$m" "$E2E_DIR/chunk" >"$m.new" && mv "$m.new" "$m"
    touch -d "@$stamp" "$m"
done
rm "$E2E_DIR/chunk"
echo "distribution: $(ls "$dist" | wc -l) files, $(du -cb "$dist"/* | tail -1 | cut -f1) bytes"

# The files that install copies with answer 1 (no network variants, not
# INSTALL.EXE), for cp.
mapfile -t copied < <(cd "$dist" && ls | grep -v -e '^INSTALL\.EXE$' -e 'NB\.COM$' -e 'IPX\.COM$')
cat "$dist"/* >/dev/null   # the sources in the page cache for every run

run_install() {   # $1: the distribution folder
    local dist=$1
    export DOSDRIVE_A=$dist
    local c=$E2E_DIR/c
    rm -rf "$c"; mkdir -p "$c"; sync
    export DOSDRIVE_C=$c
    local start end
    start=$(e2e_ms)
    e2e_start "$dist" "$bin/zol-install"
    e2e_wait "Enter directory in which to install ZOL:"; e2e_keys Enter
    e2e_wait "Creating directory:  C:\\ZOL"; e2e_wait "Hit any key"; e2e_keys Enter
    e2e_wait "Your choice:"; e2e_keys 1
    e2e_wait "Your selection:"; e2e_keys 1
    e2e_wait "Please insert ZOL PROGRAM disk"; e2e_keys Enter
    e2e_wait "WORDS.MOD"; e2e_wait "Hit any key"; e2e_keys Enter
    e2e_wait "Checking global directory"; e2e_wait "Hit any key"; e2e_keys Enter
    e2e_wait "Do you wish to view README.DOC file now? (Y/N)"; e2e_keys n
    e2e_wait "Do you wish to print README.DOC? (Y/N)"; e2e_keys n
    e2e_expect_exit 0
    end=$(e2e_ms)
    _e2e_tmux kill-server >/dev/null 2>&1 || true
    for f in "${copied[@]}"; do
        case $f in ALARM.COM|CLIP.COM|MAIL.COM|PHONE.COM) t=ZOL$f ;; *) t=$f ;; esac
        cmp -s "$dist/$f" "$c/ZOL/$t" || e2e_fail "install: $t differs"
    done
    echo $((end - start))
}

run_cp() {   # $1: "sync" to flush after the copy
    local c=$E2E_DIR/cp
    rm -rf "$c"; mkdir -p "$c"; sync
    local start end
    start=$(e2e_ms)
    (cd "$dist" && cp -p "${copied[@]}" "$c/")
    [ "${1:-}" = sync ] && sync
    end=$(e2e_ms)
    echo $((end - start))
}

best() { printf '%s\n' "$@" | sort -n | head -1; }
# The same run on the small sample distribution: the fixed cost of the
# dialogue through tmux, without the 200 MB.
b1=$(run_install "$E2E_DIR/small"); b2=$(run_install "$E2E_DIR/small"); b3=$(run_install "$E2E_DIR/small")
base=$(best "$b1" "$b2" "$b3")
i1=$(run_install "$dist"); c1=$(run_cp); s1=$(run_cp sync)
i2=$(run_install "$dist"); c2=$(run_cp); s2=$(run_cp sync)
i3=$(run_install "$dist"); c3=$(run_cp); s3=$(run_cp sync)
inst=$(best "$i1" "$i2" "$i3"); cp_ms=$(best "$c1" "$c2" "$c3"); sync_ms=$(best "$s1" "$s2" "$s3")
rm -rf "$E2E_DIR/c" "$E2E_DIR/cp"

echo "install (whole run, keys typed):  $inst ms   (runs: $i1 $i2 $i3)"
echo "install of the small sample:      $base ms   (runs: $b1 $b2 $b3)"
echo "cp -p of the same files:          $cp_ms ms   (runs: $c1 $c2 $c3)"
echo "cp -p, then sync:                 $sync_ms ms   (runs: $s1 $s2 $s3)"
echo "ratio install / cp:               $(bench_ratio "$inst" "$cp_ms")"
echo "ratio install / (cp + sync):      $(bench_ratio "$inst" "$sync_ms")"
echo "ratio (install - small sample) / (cp + sync): $(bench_ratio $((inst - base)) "$sync_ms")"
