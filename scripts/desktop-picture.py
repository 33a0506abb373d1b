#!/usr/bin/python3
"""Takes the README's picture of the desktop program: QuiltorVideoPlayer with a video in
its list plays it as a table in GridPresenter's window, side by side on a virtual
display; the picture is the part of the screen the two windows cover.

Runs inside a virtual X display with a session bus of its own (scripts/make-pictures.sh
starts it so), and drives the program through its accessibility tree with the helpers of
the desktop test (tests/e2e/desktop_e2e.py)."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop_e2e as e2e  # noqa: E402
from Xlib import X, display as xdisplay  # noqa: E402

# What the picture shows: the default table of 4 x 4 cells, 1280 x 720, with each cell's time.
SETTINGS = """[TABLE]
COLS=4
ROWS=4
BORDER_WIDTH=2
[ADDITIONAL]
TIME_STAMP=1
"""


def windows_of(pids):
    """The viewable top-level windows of these processes: (window, x, y, width, height)."""
    screen = xdisplay.Display()
    try:
        pid_atom = screen.intern_atom("_NET_WM_PID")
        found = []
        for w in screen.screen().root.query_tree().children:
            owner = w.get_full_property(pid_atom, X.AnyPropertyType)
            if owner and owner.value[0] in pids and w.get_attributes().map_state == X.IsViewable:
                g = w.get_geometry()
                found.append((w.id, g.x, g.y, g.width, g.height))
        return found
    finally:
        screen.close()


def move(window_id, x, y):
    screen = xdisplay.Display()
    try:
        screen.create_resource_object("window", window_id).configure(x=x, y=y)
        screen.sync()
    finally:
        screen.close()


def save_screen(box, path):
    """The screen's part `box` (x, y, width, height) as a JPEG picture at `path`."""
    screen = xdisplay.Display()
    try:
        root = screen.screen()
        # Only what is on the screen.
        x, y = max(0, box[0]), max(0, box[1])
        width = min(box[0] + box[2], root.width_in_pixels) - x
        height = min(box[1] + box[3], root.height_in_pixels) - y
        pixels = root.root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data
    finally:
        screen.close()
    rgb = bytearray(width * height * 3)
    rgb[0::3] = pixels[2::4]  # 32 bits a pixel: blue, green, red, unused
    rgb[1::3] = pixels[1::4]
    rgb[2::3] = pixels[0::4]
    with tempfile.NamedTemporaryFile(suffix=".ppm") as raw:
        raw.write(b"P6 %d %d 255\n" % (width, height) + bytes(rgb))
        raw.flush()
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", raw.name,
                        "-vf", "scale='min(1600,iw)':-2", "-q:v", "4", path], check=True, timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--video", required=True, help="the video to play")
    parser.add_argument("--out", required=True, help="the picture to write (JPEG)")
    parser.add_argument("--seconds", type=float, default=6, help="how long the table plays first")
    args = parser.parse_args()

    session = e2e.Session(os.path.abspath(args.bin))
    try:
        with open(os.path.join(session.env["QUILTOR_CONFIG_DIR"], "QuiltorVideoPlayer.ini"), "w") as ini:
            ini.write(SETTINGS)
        session.start_accessibility_bus()
        program = session.start_program(os.path.abspath(args.video))
        app = session.application()
        window = e2e.wait_for("the main window", lambda: next(
            (f for f in e2e.find_all(app, "frame") if f.name.startswith(e2e.CAPTION)), None))
        tabs = e2e.wait_for("the tab list", lambda: next(iter(e2e.find_all(window, "page tab list")), None))
        e2e.press(e2e.find(tabs, "page tab", "Playback", limit=10))
        # The thumbnails come from PixelPump: the picture shows them.
        time.sleep(3)
        e2e.play_shows_the_table(session, app, window)

        presenters = e2e.wait_for("GridPresenter's window", lambda: windows_of(
            set(e2e.running(session, "GridPresenter"))), limit=90)
        mains = e2e.wait_for("the main window on the screen", lambda: windows_of({program.pid}))
        main = max(mains, key=lambda w: w[3] * w[4])
        table = max(presenters, key=lambda w: w[3] * w[4])
        # Side by side: the main window at the top left, the table to its right.
        move(main[0], 0, 0)
        move(table[0], main[3] + 16, 0)
        main = next(w for w in windows_of({program.pid}) if w[0] == main[0])
        time.sleep(args.seconds)
        table = next(w for w in windows_of(set(e2e.running(session, "GridPresenter"))) if w[0] == table[0])
        left, top = min(main[1], table[1]), min(main[2], table[2])
        right = max(main[1] + main[3], table[1] + table[3])
        bottom = max(main[2] + main[4], table[2] + table[4])
        e2e.log(f"the main window at {main[1:]}, the table at {table[1:]}")
        save_screen((left, top, right - left, bottom - top), args.out)
        e2e.log(f"wrote {args.out}: the main window {main[3]} x {main[4]}, the table {table[3]} x {table[4]}")
        return 0
    except e2e.Failure as failure:
        e2e.log(f"FAILED: {failure}")
        screen = xdisplay.Display()
        pid_atom = screen.intern_atom("_NET_WM_PID")
        for w in screen.screen().root.query_tree().children:
            owner = w.get_full_property(pid_atom, X.AnyPropertyType)
            e2e.log(f"window {w.id:#x} {w.get_wm_name()!r} pid {owner.value[0] if owner else None} "
                    f"map {w.get_attributes().map_state} {w.get_geometry().width}x{w.get_geometry().height}")
        e2e.log(f"presenters {e2e.running(session, 'GridPresenter')}")
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
