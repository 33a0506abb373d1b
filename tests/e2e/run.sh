#!/bin/sh
# Runs desktop_e2e.py in a virtual X display with a session bus of its own, bounded in
# time, with no standard input:  run.sh BIN_DIR [desktop_e2e.py options]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: run.sh BIN_DIR [options]}
shift
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "desktop_e2e: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Xvfb picks a free display itself and names it once it listens (-displayfd): runs side
# by side (two clones' tests at once) never race for one number as `xvfb-run -a` does.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$tries" -ge 600 ]; then
        echo "desktop_e2e: the virtual display did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
# The system's Python, which has pyatspi.
status=0
timeout -k 10 360 dbus-run-session -- /usr/bin/python3 "$here/desktop_e2e.py" --bin "$bin" "$@" </dev/null || status=$?
exit "$status"
