#!/usr/bin/python3
"""Drives the real QuiltorVideoPlayer as a user would, through its accessibility tree.

Runs inside a virtual X display with a session bus of its own (see run.sh). Every wait
is bounded, and every process the run started is ended before it exits. Later checks
are added as steps of main(); the helpers find windows, buttons and menus by caption.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

CAPTION = "Quiltor Video Player"
TABS = ["Files", "Playback", "Show parameters", "Save parameters", "Source video"]
MENUS = ["File", "View", "Batch mode", "Selection", "Playback", "Help"]
BUTTONS = ["Add files", "Delete selected", "Clear list", "Delete twins", "Sort",
           "Set begin", "Set end", "Select all", "Backward", "Forward",
           "Previous", "Play", "Pause", "Stop", "Next"]


class Failure(Exception):
    pass


def log(text):
    print(f"desktop_e2e: {text}", flush=True)


def wait_for(what, probe, limit=30.0, interval=0.2):
    """Returns probe()'s first true value, or fails after `limit` seconds."""
    end = time.monotonic() + limit
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while the program works
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {limit:.0f} s waiting for {what}")
        time.sleep(interval)


def descendants(accessible, depth=0):
    """Every accessible under `accessible`, depth first."""
    if accessible is None or depth > 40:
        return
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def find_all(root, role, name=None):
    return [a for a in descendants(root)
            if a.getRoleName() == role and (name is None or a.name == name)]


def find(root, role, name, limit=30.0):
    return wait_for(f'{role} "{name}"', lambda: next(iter(find_all(root, role, name)), None), limit)


def press(accessible):
    """Runs the accessible's first action: a button's press, a menu entry's trigger."""
    accessible.queryAction().doAction(0)


class Session:
    """The program under test with folders of its own, and the helper processes."""

    def __init__(self, bin_dir):
        self.bin_dir = bin_dir
        self.root = tempfile.mkdtemp(prefix="quiltor-e2e-")
        self.env = dict(os.environ)
        for name in ("config", "ipc", "runtime", "tmp"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        self.env.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "QUILTOR_CONFIG_DIR": os.path.join(self.root, "config"),
            "QUILTOR_IPC_DIR": os.path.join(self.root, "ipc"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "TMPDIR": os.path.join(self.root, "tmp"),
        })
        self.env.pop("NO_AT_BRIDGE", None)
        self.bus = None
        self.program = None

    def start_accessibility_bus(self):
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdin=subprocess.DEVNULL, env=self.env)

    def make_video(self, name="clip.avi", seconds=2):
        """A small video of 160 x 120 at 25 frames per second."""
        path = os.path.join(self.root, name)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", "testsrc=size=160x120:rate=25", "-t", str(seconds),
                        "-c:v", "mpeg4", path],
                       check=True, stdin=subprocess.DEVNULL, timeout=60)
        return path

    def start_program(self, *arguments):
        self.program = subprocess.Popen([os.path.join(self.bin_dir, "QuiltorVideoPlayer"), *arguments],
                                        stdin=subprocess.DEVNULL, env=self.env)
        return self.program

    def application(self, limit=30.0):
        def probe():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "QuiltorVideoPlayer":
                    return app
            return None
        return wait_for("QuiltorVideoPlayer on the accessibility bus", probe, limit)

    def our_processes(self):
        """Processes started for this run: they carry our shared-memory folder."""
        marker = ("QUILTOR_IPC_DIR=" + self.env["QUILTOR_IPC_DIR"]).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def close(self):
        for process in (self.program, self.bus):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)
        # Whatever else this run started and left running: the companions (PixelPump,
        # GridPresenter, MediaProbe) and the accessibility bus's own daemons.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            leftovers = self.our_processes()
            for pid in leftovers:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            if leftovers:
                time.sleep(1)
        shutil.rmtree(self.root, ignore_errors=True)


def presenter_position(session):
    """GridPresenter's step and step count from its result block, or None."""
    path = os.path.join(session.env["QUILTOR_IPC_DIR"], "GRID_PRESENTER_RESULT")
    try:
        with open(path, "rb") as f:
            text = f.read(40).split(b"\0")[0].decode("ascii", "replace")
    except OSError:
        return None
    match = re.match(r"\s*(-?\d+)\s+(-?\d+)", text)
    return (int(match.group(1)), int(match.group(2))) if match else None


def thumbnails_show_the_video(window, size, frames):
    """Waits for the three thumbnail groups' captions and for a frame of the video in each."""
    prefixes = [f"Begin: [0] ", f"Current: [{frames // 2}] ", f"End: [{frames - 1}] "]
    captions = wait_for("the captions of the three thumbnails",
                        lambda: (lambda names: names if all(any(n.startswith(p) for n in names)
                                                            for p in prefixes) else None)(
                            [a.name for a in descendants(window) if a.name]), limit=30)
    log(f"thumbnail captions {[c for c in captions if any(c.startswith(p) for p in prefixes)][:3]}")
    picture = f"{size[0]} x {size[1]} picture"
    wait_for("the video's frames in the three thumbnails",
             lambda: len([a for a in descendants(window) if a.description == picture]) >= 3, limit=60)
    log(f"three thumbnails show {picture}s")


def dismiss_messages(app):
    """Presses "OK" on every message box the program shows; returns how many."""
    buttons = [b for b in find_all(app, "push button", "OK")
               if b.getState().contains(pyatspi.STATE_SHOWING)]
    for button in buttons:
        box = button.parent.parent if button.parent is not None else None
        texts = [a.name for a in descendants(box) if a.getRoleName() == "label" and a.name] if box else []
        log(f"message {texts}")
        press(button)
    return len(buttons)


def play_shows_the_table(session, app, window):
    """Presses "Play" and waits for GridPresenter's mailbox to report the table's steps."""
    def table_or_message():
        position = presenter_position(session)
        if position and position[1] > 0:
            return position
        # A loaded machine: GridPresenter's mailbox came after the 200 ms, "Error open"
        # is shown; the next "Play" finds it running and tries again.
        if dismiss_messages(app):
            log('a message after "Play" dismissed; pressing "Play" again')
            time.sleep(0.5)
            dismiss_messages(app)
            press(find(window, "push button", "Play", limit=10))
        return None

    press(find(window, "push button", "Play", limit=10))
    position = wait_for("GridPresenter's mailbox reporting the table", table_or_message, limit=90, interval=0.5)
    log(f"GridPresenter reports step {position[0]} of {position[1]}")
    press(find(window, "push button", "Stop", limit=10))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--with-play", action="store_true",
                        help='also press "Play" and wait for GridPresenter to report the table')
    args = parser.parse_args()

    session = Session(os.path.abspath(args.bin))
    try:
        session.start_accessibility_bus()
        video = session.make_video()
        log("starting QuiltorVideoPlayer with a video on its command line")
        program = session.start_program(video)
        app = session.application()
        window = wait_for("the main window",
                          lambda: next((f for f in find_all(app, "frame") if f.name.startswith(CAPTION)), None))
        log(f'main window "{window.name}"')

        # The tabs, menus and buttons, found by their captions.
        tabs = wait_for("the tab list", lambda: next(iter(find_all(window, "page tab list")), None))
        captions = [t.name for t in find_all(tabs, "page tab")]
        if captions != TABS:
            raise Failure(f"tab captions {captions}, expected {TABS}")
        menu_bar = wait_for("the menu bar", lambda: next(iter(find_all(window, "menu bar")), None))
        menus = [menu_bar.getChildAtIndex(i).name for i in range(menu_bar.childCount)]
        if menus != MENUS:
            raise Failure(f"menus {menus}, expected {MENUS}")
        for caption in BUTTONS:
            find(window, "push button", caption, limit=10)

        # The video named on the command line joined the list and was selected:
        # MediaProbe's answer fills the status panels.
        find(window, "list item", video)
        status = wait_for("the status bar", lambda: next(iter(find_all(window, "status bar")), None))
        panels = wait_for("the video's facts in the status panels",
                          lambda: (lambda texts: texts if any(re.fullmatch(r"160x120@25( \[.*\])?", t)
                                                              for t in texts) else None)(
                              [a.name for a in find_all(status, "label")]))
        if "0:00:02 (2 sec)" not in panels:
            raise Failure(f"status panels {panels} lack the duration 0:00:02 (2 sec)")
        log(f"status panels {[p for p in panels if p]}")

        # The Playback tab: its buttons come into view.
        play = find(window, "push button", "Play", limit=10)
        press(find(tabs, "page tab", "Playback", limit=10))
        wait_for('the "Play" button showing',
                 lambda: play.getState().contains(pyatspi.STATE_SHOWING), limit=10)
        find(window, "slider", "Output frames", limit=10)
        thumbnails_show_the_video(window, (160, 120), 50)
        if args.with_play:
            play_shows_the_table(session, app, window)

        # Close through the menu: File, Exit.
        log('closing through "File", "Exit"')
        file_menu = find(menu_bar, "menu item", "File", limit=10)
        press(find(file_menu, "menu item", "Exit", limit=10))
        try:
            code = program.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure('the program did not end after "Exit"')
        if code != 0:
            raise Failure(f"the program ended with exit code {code}")
        log("passed")
        return 0
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
