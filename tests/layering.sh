#!/usr/bin/env bash
# The rooms keep to themselves (docs/architecture.md, "The rooms and what
# each may include"):
# - A program's folder includes no other program's; no program's folder is
#   included by the rooms below the programs (console/, site/, platform/).
# - platform/bios includes nothing of platform/dos or platform/host, and
#   platform/dos nothing of platform/bios: the files of platform/ itself
#   wire them together.
# - platform/cp437, code page 437's one table, which the screen and the
#   DOS layer both read, includes neither.
# - The host room (platform/host) lies below both and includes nothing of
#   platform/ above it: not the DOS layer, its internals least of all.
# - The host table (platform/host/host.h) is included only by the DOS layer
#   and the host room (and their tests); the DOS layer's internal.h only by
#   the DOS layer (and its tests); the port functions
#   (platform/host/system.h) only by platform/, the DOS layer and the host
#   room.
# - Each port of the host room (platform/host/posix, platform/host/win32) is
#   included only by files of the same host: a port's own files, the Win32
#   files of platform/bios/win32, and the one seam of the table, host.h,
#   which gives the Win32 port's POSIX shapes.  No shared file includes a
#   port.
# One pass: one Python process reads every C++ file of the tree once.
# Usage: layering.sh SOURCE_DIR
set -euo pipefail
exec python3 - "$1" <<'PY'
import os
import re
import sys

root = os.path.realpath(sys.argv[1])
PROGRAMS = {"install", "calmove", "posttidy", "calendar"}
BELOW_PROGRAMS = {"console", "site", "platform"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]*)"', re.M)
SKIP = re.compile(r"^(\..*|build.*|scratch)$")


def under(path, *folders):
    return any(path.startswith(folder + "/") for folder in folders)


def port_of(path):
    """The host a file belongs to alone, or None for a shared file."""
    if under(path, "platform/host/posix"):
        return "posix"
    if under(path, "platform/host/win32", "platform/bios/win32"):
        return "win32"
    return None


def refusals(file, target):
    top_from, top_to = file.split("/")[0], target.split("/")[0]
    if top_to in PROGRAMS and top_from != top_to:
        if top_from in PROGRAMS:
            yield f"{top_from}/ includes {target} of another program"
        elif top_from in BELOW_PROGRAMS:
            yield f"{top_from}/ includes {target} of a program"
    if under(file, "platform/bios") and under(target, "platform/dos", "platform/host"):
        yield f"platform/bios includes {target}"
    if under(file, "platform/dos") and under(target, "platform/bios"):
        yield f"platform/dos includes {target}"
    if under(file, "platform/cp437") and under(target, "platform/bios", "platform/dos"):
        yield f"platform/cp437 includes {target}"
    if under(file, "platform/host") and target.startswith("platform/") and \
            not under(target, "platform/host"):
        yield f"the host room includes {target}, a room above it"
    if target == "platform/dos/internal.h" and \
            not under(file, "platform/dos", "tests/platform/dos"):
        yield f"includes {target}, internal to platform/dos"
    if target == "platform/host/host.h" and not under(
            file, "platform/dos", "platform/host", "tests/platform/dos", "tests/platform/host"):
        yield f"includes {target}, the host table, internal to platform/dos and platform/host"
    if target == "platform/host/system.h" and (
            not under(file, "platform") or under(file, "platform/bios")):
        yield f"includes {target}, the port functions of the start and the layers"
    port = port_of(target)
    if port and port_of(file) != port and not (
            file == "platform/host/host.h" and target == "platform/host/win32/posix.h"):
        yield f"includes {target} of the {port} port from a file that is not the port's"


failed = False
for folder, dirs, files in os.walk(root):
    rel_folder = os.path.relpath(folder, root)
    if rel_folder == ".":
        rel_folder = ""
        dirs[:] = [d for d in dirs if not SKIP.match(d)]
    dirs.sort()
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        file = os.path.join(rel_folder, name)
        with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            # Beside the file, or from the root (the one include directory):
            # the one that exists, or both when neither does.
            candidates = {os.path.normpath(os.path.join(rel_folder, included)),
                          os.path.normpath(included)}
            existing = {c for c in candidates if os.path.isfile(os.path.join(root, c))}
            for target in sorted(existing or candidates):
                for why in refusals(file, target):
                    print(f"{file}: {why}", file=sys.stderr)
                    failed = True

if failed:
    sys.exit(1)
print("layering: ok")
PY
