#!/bin/sh
# Runs desktop_e2e.py in a virtual X display with a session bus of its own, bounded in
# time, with no standard input:  run.sh BIN_DIR [desktop_e2e.py options]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: run.sh BIN_DIR [options]}
shift
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "desktop_e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done
# The system's Python, which has pyatspi.
exec timeout -k 10 360 xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- /usr/bin/python3 "$here/desktop_e2e.py" --bin "$bin" "$@" </dev/null
