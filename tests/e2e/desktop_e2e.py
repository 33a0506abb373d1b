#!/usr/bin/python3
"""Drives the real QuiltorVideoPlayer as a user would, through its accessibility tree.

Runs inside a virtual X display with a session bus of its own (see run.sh). Every wait
is bounded, and every process the run started is ended before it exits. Later checks
are added as steps of main(); the helpers find windows, buttons and menus by caption.
Where the accessibility tree has no way in (GridPresenter's OpenCV window, a menu entry
that opens a modal dialog, a window's close button without a window manager), the
script acts on the X display itself: real pointer clicks through XTEST, and the close
request a window manager sends.
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Gio, GLib
from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

CAPTION = "Quiltor Video Player"
TABS = ["Files", "Playback", "Show parameters", "Save parameters", "Source video"]
MENUS = ["File", "View", "Batch mode", "Selection", "Playback", "Help"]
BUTTONS = ["Add files", "Delete selected", "Clear list", "Delete twins", "Sort",
           "Set begin", "Set end", "Select all", "Backward", "Forward",
           "Previous", "Play", "Pause", "Stop", "Next"]
PACE_TIP = "Seconds of its stretch each cell plays in a second"


class Failure(Exception):
    pass


class Hopeless(Failure):
    """A probe's finding that waiting longer cannot help: wait_for passes it on at once."""


STARTED = time.monotonic()


def log(text):
    print(f"desktop_e2e: {time.monotonic() - STARTED:5.1f} s: {text}", flush=True)


def wait_for(what, probe, limit=30.0, interval=0.2):
    """Returns probe()'s first true value, or fails after `limit` seconds."""
    end = time.monotonic() + limit
    while True:
        try:
            value = probe()
        except Hopeless:
            raise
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


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def hidden(accessible):
    """True once the accessible no longer shows, or no longer exists."""
    try:
        return not showing(accessible)
    except Exception:
        return True


def window(app, role, name, limit=30.0):
    """A top-level window of the program ("frame" or "dialog") showing with this caption."""
    def probe():
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.getRoleName() == role and child.name == name and showing(child):
                return child
        return None
    return wait_for(f'the {role} "{name}"', probe, limit)


def gone(app, role, name, limit=30.0):
    """Waits until no top-level window with this caption is showing."""
    def probe():
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and not hidden(child) and child.getRoleName() == role and child.name == name:
                return False
        return True
    wait_for(f'the {role} "{name}" to close', probe, limit)


def type_into(field, text):
    """Puts `text` into a text field through its accessible text, and waits until it holds it."""
    field.queryEditableText().setTextContents(text)
    wait_for(f'"{text}" in the field "{field.name}"',
             lambda: field.queryText().getText(0, -1) == text, limit=10)


def choose_in_file_dialog(app, caption, text, button):
    """Fills the file-name field of Qt's file dialog `caption` and presses `button`."""
    dialog = window(app, "dialog", caption)
    field = wait_for(f'the file-name field of "{caption}"',
                     lambda: next((f for f in find_all(dialog, "text")
                                   if f.name in ("File name:", "Directory:") and showing(f)), None), limit=10)
    type_into(field, text)
    press(find(dialog, "push button", button, limit=10))
    gone(app, "dialog", caption)


def click_at(x, y, button=1):
    """A real click of the pointer at (x, y) on the screen, through the XTEST extension."""
    screen = xdisplay.Display()
    try:
        xtest.fake_input(screen, X.MotionNotify, x=x, y=y)
        screen.sync()
        xtest.fake_input(screen, X.ButtonPress, button)
        screen.sync()
        xtest.fake_input(screen, X.ButtonRelease, button)
        screen.sync()
    finally:
        screen.close()


def keys_at(x, y, *names):
    """Real key presses, through the XTEST extension, with the pointer at (x, y): without
    a window manager the keyboard goes to the window under the pointer."""
    screen = xdisplay.Display()
    try:
        xtest.fake_input(screen, X.MotionNotify, x=x, y=y)
        screen.sync()
        time.sleep(0.2)
        for name in names:
            code = screen.keysym_to_keycode(XK.string_to_keysym(name))
            xtest.fake_input(screen, X.KeyPress, code)
            screen.sync()
            xtest.fake_input(screen, X.KeyRelease, code)
            screen.sync()
            time.sleep(0.1)
    finally:
        screen.close()


def click(accessible, button=1):
    """Clicks the middle of what the accessible covers on the screen."""
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2, button)


def screen_colour(x, y, half=8):
    """The mean colour (blue, green, red) of the screen around (x, y)."""
    screen = xdisplay.Display()
    try:
        pixels = screen.screen().root.get_image(x - half, y - half, 2 * half, 2 * half, X.ZPixmap, 0xffffffff).data
    finally:
        screen.close()
    count = len(pixels) // 4  # 32 bits a pixel: blue, green, red, unused
    return tuple(round(sum(pixels[channel::4]) / count) for channel in range(3))


def top_windows(pid, title):
    """The program's top-level X windows with this title (no window manager: the root's children)."""
    screen = xdisplay.Display()
    try:
        pid_atom = screen.intern_atom("_NET_WM_PID")
        found = []
        for w in screen.screen().root.query_tree().children:
            owner = w.get_full_property(pid_atom, X.AnyPropertyType)
            if owner and owner.value[0] == pid and w.get_wm_name() == title \
                    and w.get_attributes().map_state == X.IsViewable:
                g = w.get_geometry()
                found.append((w.id, g.x, g.y, g.width, g.height))
        return found
    finally:
        screen.close()


def close_window(window_id):
    """Asks the window to close as a window manager does for its close button."""
    screen = xdisplay.Display()
    try:
        protocols = screen.intern_atom("WM_PROTOCOLS")
        delete = screen.intern_atom("WM_DELETE_WINDOW")
        window = screen.create_resource_object("window", window_id)
        window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols,
                                                       data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        screen.sync()
    finally:
        screen.close()


def menu_entry(menu_bar, menu, entry):
    """Opens the menu bar's `menu` and clicks `entry`, as a user does. (The entry's
    accessible action would wait for the modal dialog it opens to close.)"""
    title = find(menu_bar, "menu item", menu, limit=10)
    click(title)
    item = wait_for(f'"{entry}" in the menu "{menu}"',
                    lambda: next((i for i in find_all(title, "menu item", entry) if showing(i)), None), limit=10)
    click(item)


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

    def start_accessibility_bus(self, limit=120.0):
        """Starts the accessibility bus and waits until its registry answers, before the
        program or this script first look for it: either would otherwise find no bus and
        go on without one (the program never appears on it)."""
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdin=subprocess.DEVNULL, env=self.env)
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def call(connection, name, path, interface, method, arguments, reply, flags=Gio.DBusCallFlags.NONE):
            return connection.call_sync(name, path, interface, method, arguments, GLib.VariantType(reply),
                                        flags, 60000, None).unpack()

        def launcher_owns_its_name():
            if self.bus.poll() is not None:
                raise Hopeless(f"the accessibility bus launcher ended with code {self.bus.returncode}")
            return call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), "(b)")[0]

        def registry_answers():
            # Not auto-started on the session bus: the launcher started above is the one.
            (address,) = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)",
                              Gio.DBusCallFlags.NO_AUTO_START)
            bus = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            try:
                # The registry daemon is started on its bus by the first call to it.
                call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                     "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "ChildCount")), "(v)")
            finally:
                bus.close_sync(None)
            return address

        def probe(what, check):
            try:
                return check()
            except GLib.Error as error:
                log(f"{what}: {error.message}")
                return None

        wait_for("the accessibility bus launcher on the session bus",
                 lambda: probe("the launcher", launcher_owns_its_name), limit, interval=0.5)
        address = wait_for("the accessibility registry", lambda: probe("the registry", registry_answers),
                           limit, interval=0.5)
        log(f"the accessibility registry answers on {address}")

    def make_coded_video(self, name, frames, size=(160, 120)):
        """A lossless video of 25 frames per second whose frame n is painted in the colour
        that codes n, so a picture made from it tells which frames it shows."""
        path = os.path.join(self.root, name)
        pixels = bytearray()
        for n in range(frames):
            pixels += bytes(frame_colour(n)) * (size[0] * size[1])
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24",
                        "-s", f"{size[0]}x{size[1]}", "-r", "25", "-i", "-", "-c:v", "ffv1", path],
                       input=bytes(pixels), check=True, timeout=60)
        return path

    def start_program(self, *arguments):
        self.program = subprocess.Popen([os.path.join(self.bin_dir, "QuiltorVideoPlayer"), *arguments],
                                        stdin=subprocess.DEVNULL, env=self.env)
        return self.program

    def application(self, limit=90.0):
        def probe():
            if self.program.poll() is not None:
                raise Hopeless(f"QuiltorVideoPlayer ended with code {self.program.returncode} before it "
                              "appeared on the accessibility bus")
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "QuiltorVideoPlayer":
                    return app
            return None
        return wait_for("QuiltorVideoPlayer on the accessibility bus", probe, limit)

    def start_program_on_the_bus(self, *arguments, attempts=2):
        """Starts the program and returns it with its accessible application. A start whose
        program never appeared on the bus (its registration lost on a loaded machine) is
        ended and made once more."""
        for attempt in range(1, attempts + 1):
            program = self.start_program(*arguments)
            try:
                return program, self.application()
            except Failure as failure:
                if attempt == attempts or program.poll() is not None:
                    raise
                log(f"{failure}; starting the program again")
                self.end_program()
        raise Failure("unreachable")

    def end_program(self):
        """Ends the program and the companions it started, keeping the accessibility bus."""
        if self.program and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait(10)
        companions = ("PixelPump", "GridPresenter", "MediaProbe", "GridSnapper", "GridRenderer")
        for sig in (signal.SIGTERM, signal.SIGKILL):
            leftovers = [pid for name in companions for pid in running(self, name)]
            for pid in leftovers:
                with contextlib.suppress(OSError):
                    os.kill(pid, sig)
            if leftovers:
                time.sleep(1)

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


def frame_colour(n):
    """The blue, green and red levels coding frame n: one 4-bit digit per channel, each
    painted in the middle of its band (as the C++ tests' frame-coded videos do)."""
    return tuple(((n >> shift) & 15) * 16 + 8 for shift in (0, 4, 8))


def decode_colour(bgr):
    """The frame number a colour codes, or -1 when it is not near any code."""
    n = 0
    for channel, level in enumerate(bgr):
        digit = min(15, int(level) // 16)
        if abs(level - (digit * 16 + 8)) > 6:
            return -1
        n |= digit << (4 * channel)
    return n


def read_picture(path):
    """A picture file's width, height and pixels (blue, green, red rows), read by ffmpeg."""
    size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height", "-of", "csv=p=0", path],
                          capture_output=True, text=True, check=True, timeout=60).stdout.strip()
    width, height = (int(v) for v in size.split(",")[:2])
    pixels = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                             "-pix_fmt", "bgr24", "-"],
                            capture_output=True, check=True, timeout=60).stdout
    if len(pixels) != width * height * 3:
        raise Failure(f"{path}: {len(pixels)} bytes of pixels for {width} x {height}")
    return width, height, pixels


def region_colour(picture, x, y, half=8):
    """The mean colour of the square of side 2 * half around (x, y)."""
    width, _, pixels = picture
    sums = [0, 0, 0]
    for row in range(y - half, y + half):
        start = (row * width + x - half) * 3
        line = pixels[start:start + 2 * half * 3]
        for channel in range(3):
            sums[channel] += sum(line[channel::3])
    return tuple(round(total / (4 * half * half)) for total in sums)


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


def running(session, program, argument=None):
    """Our processes whose command line names `program` (and `argument`, when given)."""
    found = []
    for pid in session.our_processes():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        names = [w.decode(errors="replace") for w in words]
        if any(os.path.basename(n) == program for n in names) and (argument is None or argument in names):
            found.append(pid)
    return found


def cell_frames(picture, columns=4, rows=4):
    """The frame number each cell of a table picture shows, in reading order."""
    width, height, _ = picture
    return [decode_colour(region_colour(picture, int((c + 0.5) * width / columns), int((r + 0.5) * height / rows)))
            for r in range(rows) for c in range(columns)]


def batch_pictures_for_all_files(session, app, window, menu_bar, first_video, first_frames):
    """Adds two frame-coded videos through "Add files", runs "Make quiltor pictures for all
    files" into a folder chosen in the dialog, and checks each file's table picture there."""
    coded = {session.make_coded_video("first coded.mkv", 100): 100,
             session.make_coded_video("second coded.mkv", 75): 75}
    press(find(window, "push button", "Add files", limit=10))
    choose_in_file_dialog(app, "Add video files", " ".join(f'"{path}"' for path in coded), "Open")
    for path in coded:
        find(window, "list item", path)
    log(f"{len(coded)} videos added through the file dialog")

    result = os.path.join(session.root, "pictures")
    os.mkdir(result)
    menu_entry(menu_bar, "Batch mode", "Make quiltor pictures for all files")
    choose_in_file_dialog(app, "Select directory for result", result, "Choose")
    pictures = {os.path.join(result, os.path.basename(path) + ".jpg"): frames
                for path, frames in [(first_video, first_frames), *coded.items()]}
    # The script runs detached: its pictures are complete once no GridSnapper runs.
    wait_for("a picture for every file in the result folder",
             lambda: all(os.path.exists(p) for p in pictures) and not running(session, "GridSnapper"),
             limit=120, interval=0.5)
    for path, frames in pictures.items():
        picture = read_picture(path)
        if picture[:2] != (1280, 720):
            raise Failure(f"{path} is {picture[0]} x {picture[1]}, expected the table's 1280 x 720")
        # The whole file spread over the 16 cells in reading order, from its first
        # sixteenth to its last few.
        shown = cell_frames(picture)
        if not (0 <= shown[0] < frames / 16 and all(a < b for a, b in zip(shown, shown[1:]))
                and frames * 13 / 16 <= shown[-1] < frames):
            raise Failure(f"{path}: cells show frames {shown}, expected them rising from the "
                          f"first sixteenth of the {frames} frames to the last")
        log(f"{os.path.basename(path)}: 1280 x 720, cells show frames {shown}")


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


def presenter_keys_act_in_the_tab(session, window, video):
    """Keys pressed in GridPresenter's window do what they do in the "Playback" tab: Down
    chooses the next slower pace, which the tab's "Pace" list then shows, and Up the next
    faster one."""
    presenter = wait_for("GridPresenter running", lambda: running(session, "GridPresenter"), limit=10)[0]
    _, x, y, _, _ = wait_for("GridPresenter's window",
                             lambda: next(iter(top_windows(presenter, video)), None), limit=30)
    # The list is known by its tool tip; its accessible name is the entry it shows.
    shown = lambda: next((c.name for c in find_all(window, "combo box") if c.description == PACE_TIP), None)
    for key, pace in (("Down", "32\u00d7"), ("Up", "as fast as possible")):
        # Near the window's top-left corner, clear of the main window in the middle of the screen.
        before = shown()
        keys_at(x + 40, y + 40, key)
        try:
            wait_for(f'"{pace}" in the "Pace" list after {key} in GridPresenter\'s window',
                     lambda: shown() == pace, limit=20)
        except Failure:
            # A key that reached the window before it took the keyboard (a loaded machine
            # maps it late) is lost as a user's would be: pressed once more, as a user
            # would, only while the list still shows what it showed before.
            if shown() != before:
                raise
            log(f"{key} changed nothing in 20 s; pressing it once more")
            keys_at(x + 40, y + 40, key)
            wait_for(f'"{pace}" in the "Pace" list after {key} in GridPresenter\'s window',
                     lambda: shown() == pace, limit=60)
    log('Down and Up in GridPresenter\'s window moved the "Pace" list to 32\u00d7 and back')


def picture_frame(player):
    """The frame number the player's picture shows on the screen, or -1."""
    picture = next((p for p in find_all(player, "filler", "Picture") if showing(p)), None)
    if picture is None:
        return -1
    box = picture.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return decode_colour(screen_colour(box.x + box.width // 2, box.y + box.height // 2))


def pick_opens_the_player(session, app, video):
    """A real left click on a cell of GridPresenter's table opens the source player at that
    moment. Its picture on the screen is the frame its position bar stands at, paused, and
    "Forward one frame" moves both on by one."""
    presenter = wait_for("GridPresenter running", lambda: running(session, "GridPresenter"), limit=10)[0]
    _, x, y, width, height = wait_for("GridPresenter's window",
                                      lambda: next(iter(top_windows(presenter, video)), None), limit=30)
    # A plain window: the table of 1280 x 720 (the default output size) and nothing else,
    # no tool bar above it and no status line under it.
    if (width, height) != (1280, 720):
        raise Failure(f"GridPresenter's window is {width} x {height}, not the table's 1280 x 720")
    # A cell's width left of the middle and 120 pixels down lands in the first row's
    # second cell.
    for attempt in range(3):
        click_at(x + width // 2 - 160, y + 120)
        try:
            player = window(app, "frame", video, limit=20)
            break
        except Failure:
            if attempt == 2:
                raise
            log("no player after a click on the table; clicking again")
    log(f'a click on the table opened the player "{player.name}"')
    # Paused at once, so that a slow machine cannot let it play to the end first; a paused
    # player still fetches the frame it stands at.
    press(find(player, "push button", "Pause", limit=10))
    wait_for("the player's current position", lambda: any(
        label.name.startswith("Current position: ") for label in find_all(player, "label")))
    bar = find(player, "slider", "Position", limit=10)
    at = lambda: int(bar.queryValue().currentValue)
    (frame,) = wait_for("the paused picture to show the position bar's frame",
                        lambda: (lambda n: (n,) if n >= 0 and n == at() else None)(picture_frame(player)))
    press(find(player, "push button", "Forward one frame", limit=10))
    wait_for(f"frame {frame + 1} on the position bar and in the picture",
             lambda: at() == frame + 1 and picture_frame(player) == frame + 1)
    log(f"the player showed frame {frame}, then {frame + 1} after \"Forward one frame\"")
    return player


def labelled_field(window, label):
    """The text field a label names (an editable combo box's own line)."""
    caption = find(window, "label", label, limit=10)
    for relation in caption.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            target = relation.getTarget(0)
            if target.getRoleName() == "text":
                return target
            return next(iter(find_all(target, "text")))
    raise Failure(f'the label "{label}" names no field')


def scene_saved_from_the_player(session, app, player, video):
    """Marks a stretch in the player, makes it a "New scene", gives it a title in the
    scenes list and saves the list into an SQLite file through the save dialog."""
    menus = wait_for("the player's menu bar", lambda: next(iter(find_all(player, "menu bar")), None))
    entry = lambda menu, name: find(find(menus, "menu item", menu, limit=10), "menu item", name, limit=10)
    press(entry("Selection", "Mark as begin"))
    # Two seconds on: the scene keeps whole seconds, so its duration is at least one.
    bar = find(player, "slider", "Position", limit=10)
    for _ in range(2):
        before = bar.queryValue().currentValue
        press(find(player, "push button", "One second ahead", limit=10))
        wait_for("the position bar to move a second on", lambda: bar.queryValue().currentValue > before)
    press(entry("Selection", "Mark as end"))
    wait_for("the marked stretch's length in the player's status bar", lambda: any(
        label.name.startswith("Selection length: ") for label in find_all(player, "label")))
    press(entry("Scenes", "New scene"))

    scenes = window(app, "frame", "Scenes list")
    row = wait_for("the new scene's row", lambda: (lambda cells: cells if video in cells else None)(
        [cell.name for cell in find_all(scenes, "table cell")]))
    log(f"the scenes list shows a row {[c for c in row if c]}")
    title = "Quiltor's first scene; \"e2e\""
    type_into(labelled_field(scenes, "Title:"), title)
    wait_for("the title in the scenes list's row",
             lambda: any(cell.name == title for cell in find_all(scenes, "table cell")), limit=10)

    database = os.path.join(session.root, "scenes.db")
    press(find(scenes, "push button", "Save", limit=10))
    choose_in_file_dialog(app, "Save", database, "Save")
    box = wait_for('the message "Export finished"', lambda: next(
        (d for d in (app.getChildAtIndex(i) for i in range(app.childCount))
         if d is not None and d.getRoleName() != "frame" and showing(d)
         and find_all(d, "label", "Export finished")), None), limit=120)
    press(find(box, "push button", "OK", limit=10))
    # The box is modal: until it has gone, the player's window would refuse to close.
    wait_for('the message "Export finished" to close', lambda: hidden(box))

    with contextlib.closing(sqlite3.connect(f"file:{database}?mode=ro", uri=True)) as db:
        records = db.execute("SELECT id, title, file, position, duration, video FROM scenes").fetchall()
    if len(records) != 1 or records[0][:3] != (1, title, video) or not records[0][4] or records[0][4] < 1:
        raise Failure(f"{database} holds {[r[:5] for r in records]}, expected one scene titled {title!r} "
                      f"of {video} at least a second long")
    _, _, _, position, duration, cut = records[0]
    # The blob is the stretch cut from the video: a video of the scene's duration.
    blob = os.path.join(session.root, "scene-cut")
    with open(blob, "wb") as f:
        f.write(cut or b"")
    length = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", blob],
                            capture_output=True, text=True, timeout=60).stdout.strip()
    if not re.fullmatch(r"[0-9.]+", length) or abs(float(length) - duration) > 0.2:
        raise Failure(f"the scene's video ({len(cut or b'')} bytes) lasts {length!r} s, expected {duration} s")
    log(f"the scenes file holds scene 1 {title!r} at {position} s for {duration} s "
        f"with {len(cut)} bytes of video lasting {float(length)} s")


def player_closes_cleanly(session, app, program, video):
    """Closing the player window (as a window manager's close button does) ends its PixelPump."""
    if not running(session, "PixelPump", "QLMX2"):
        raise Failure("no PixelPump of the player runs while it shows pictures")
    window_id = wait_for("the player's X window", lambda: next(iter(top_windows(program.pid, video)), None))[0]
    close_window(window_id)
    gone(app, "frame", video)
    wait_for("the player's PixelPump to end", lambda: not running(session, "PixelPump", "QLMX2"), limit=30)
    log("the player closed and its PixelPump ended")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--with-play", action="store_true",
                        help='also press "Play" and wait for GridPresenter to report the table')
    args = parser.parse_args()

    session = Session(os.path.abspath(args.bin))
    try:
        session.start_accessibility_bus()
        video = session.make_coded_video("clip.avi", 200)
        log("starting QuiltorVideoPlayer with a video on its command line")
        program, app = session.start_program_on_the_bus(video)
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
        if "0:00:08 (8 sec)" not in panels:
            raise Failure(f"status panels {panels} lack the duration 0:00:08 (8 sec)")
        log(f"status panels {[p for p in panels if p]}")

        # The Playback tab: its buttons come into view.
        play = find(window, "push button", "Play", limit=10)
        press(find(tabs, "page tab", "Playback", limit=10))
        wait_for('the "Play" button showing',
                 lambda: play.getState().contains(pyatspi.STATE_SHOWING), limit=10)
        find(window, "slider", "Output frames", limit=10)
        thumbnails_show_the_video(window, (160, 120), 200)
        batch_pictures_for_all_files(session, app, window, menu_bar, video, 200)
        if args.with_play:
            play_shows_the_table(session, app, window)
            presenter_keys_act_in_the_tab(session, window, video)
            player = pick_opens_the_player(session, app, video)
            scene_saved_from_the_player(session, app, player, video)
            player_closes_cleanly(session, app, program, video)
            press(find(window, "push button", "Stop", limit=10))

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
