#!/usr/bin/env bash
# Every user.DOSATTRIB value of dosattrib_values.txt, set on a file of a
# real Samba share: smbd shows the attributes the fixture says it does, so
# the values the unit tests decode are what Samba reads.
# Usage: samba_dosattrib.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/e2e/samba.sh"
e2e_need_tool setfattr

share=$E2E_DIR/share
mkdir -p "$share"
names=() values=() shown=() commands=""
while read -r name value decoded samba; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    file=$(printf 'F%03d.TXT' ${#names[@]})
    printf x > "$share/$file"
    chmod 0644 "$share/$file"
    if [ "$value" = 0x ]; then
        setfattr -n user.DOSATTRIB "$share/$file"
    else
        setfattr -n user.DOSATTRIB -v "$value" "$share/$file"
    fi || e2e_fail "setfattr $value"
    names+=("$name") values+=("$value") shown+=("$samba")
    commands+="allinfo $file;"
done < "$src/tests/platform/dos/dosattrib_values.txt"
samba_start "$share"

# One connection for all of them; allinfo prints one attributes line each.
mapfile -t got < <(samba_client "$commands" 2>&1 | sed -n 's/^attributes: .*(\([0-9a-f]*\))$/\1/p')
[ ${#got[@]} = ${#names[@]} ] || e2e_fail "${#got[@]} attribute lines for ${#names[@]} values"
failed=0
for i in "${!names[@]}"; do
    if [ "${shown[$i]}" != "?" ] && [ "${got[$i]}" != "${shown[$i]}" ]; then
        echo "FAIL: ${names[$i]} ${values[$i]}: smbd shows ${got[$i]}, the fixture says ${shown[$i]}" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
echo "samba dosattrib: ${#names[@]} values as smbd $(smbd --version | cut -d' ' -f2) shows them: ok"
