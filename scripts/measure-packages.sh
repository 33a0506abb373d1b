#!/bin/sh
# What the two package lists of scripts/install-deps.sh cost on a minimal Debian 12: how
# many packages apt would install, their download and their installed size. The minimal
# system is this machine's packages of priority "required", apt, and what they depend
# on (as debootstrap --variant=minbase installs them), given to apt as its status file;
# nothing is installed or downloaded. Needs python3 and an `apt-get update` done.
#   scripts/measure-packages.sh      (README.md, "What they cost", shows the figures)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

python3 - "$work/status" <<'PYTHON'
import re, sys
installed, provides = {}, {}
for para in open("/var/lib/dpkg/status").read().split("\n\n"):
    if not re.search(r"^Status: install ok installed$", para, re.M):
        continue
    name = re.search(r"^Package: (\S+)", para, re.M).group(1)
    installed[name] = para
    for m in re.finditer(r"^Provides: (.*)$", para, re.M):
        for p in m.group(1).split(","):
            provides.setdefault(p.split()[0].split(":")[0], name)

def depends(para):
    for m in re.finditer(r"^(?:Pre-)?Depends: (.*)$", para, re.M):
        for alternatives in m.group(1).split(","):
            for a in alternatives.split("|"):
                name = a.split()[0].split(":")[0]
                if name in installed or name in provides:
                    yield name if name in installed else provides[name]
                    break

todo = [n for n, p in installed.items()
        if re.search(r"^(Priority: required|Essential: yes)$", p, re.M)] + ["apt"]
system = set()
while todo:
    name = todo.pop()
    if name not in system:
        system.add(name)
        todo.extend(depends(installed[name]))
open(sys.argv[1], "w").write("\n\n".join(installed[n] for n in sorted(system)) + "\n\n")
print(f"measure: a minimal system of {len(system)} packages")
PYTHON

list() { sed -n "/^$1=\"/,/^\"/p" "$here/install-deps.sh" | grep -v '"'; }
apt_on_minimal() {
    apt-get -o Dir::State::status="$work/status" -o Debug::NoLocking=1 \
        -o Dir::Cache::Archives="$work/archives" install --no-install-recommends "$@"
}
mkdir -p "$work/archives/partial"
measure() {
    what=$1
    shift
    apt_on_minimal -s "$@" 2>/dev/null | grep '^Inst ' > "$work/inst"
    new=$(grep -vc '^Inst [^ ]* \[' "$work/inst" || true)
    upgraded=$(grep -c '^Inst [^ ]* \[' "$work/inst" || true)
    download=$(apt_on_minimal --print-uris -qq "$@" 2>/dev/null | awk '{ s += $3 } END { printf "%.0f", s / 1e6 }')
    sed -E 's/^Inst ([^ ]+) (\[[^]]*\] )?\(([^ ]+) .*/\1=\3/' "$work/inst" | sort -u > "$work/versions"
    # shellcheck disable=SC2046
    installed=$(apt-cache show $(cat "$work/versions") 2>/dev/null | awk '
        /^Package:/ { p = $2 } /^Version:/ { k = p "=" $2 }
        /^Installed-Size:/ { if (!(k in seen)) { seen[k] = 1; s += $2 } }
        END { printf "%.2f", s * 1024 / 1e9 }')
    echo "measure: $what: $new packages (and $upgraded upgraded), $download MB to download, $installed GB installed"
}
# shellcheck disable=SC2046
measure "make run (--programs)" $(list PROGRAM_PACKAGES)
# shellcheck disable=SC2046
measure "make test (--tests)" $(list PROGRAM_PACKAGES) $(list TEST_PACKAGES)
