#!/usr/bin/env python3
"""The window test a person would run: the real program on an X display (Xvfb, 1920x1080)
under a real window manager (openbox), driven by real key presses and clicks (xdotool).

For each language (English, Russian) and scale (1 and 2, QT_SCALE_FACTOR) it searches a
folder of fixtures from the main window, then walks one path through each of the eight tools
(open it from its category, set an option, Process, read the status line, close), the About
box and the wizard's five pages, and checks every window it meets: the window lies within
the screen's available area, Process, the status line and the progress bar are whole on the
screen, and no label, button, check box, tab or group title needs more room than it has.

What the program shows is read from the program's own window report (QUORVANE_WINDOW_REPORT,
app/WindowReport.cpp): a request file put in a folder is answered with report.json. Each
failed check keeps a picture of the screen in the output folder.

With --docs DIR it instead saves a picture of every window at scale 2 (English, or the
language of --language) into DIR. --only english-x2 runs one configuration;
QV_DISPLAY_TRACE=1 prints the time of each step.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPORT_TIMEOUT = 10.0


class CheckFailed(Exception):
    pass


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def run(*args, **kw):
    return subprocess.run(args, check=True, **kw)


class Display:
    """Xvfb with openbox on a free display number."""

    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                return
            time.sleep(0.1)
        raise RuntimeError("openbox did not start")

    def screenshot(self, path, crop=None):
        args = ["import", "-window", "root"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        run(*args, str(path), env=self.env)

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def make_fixtures(folder):
    """A folder as a user has one: pages written by other programs, texts, an MP3, and a
    subfolder, so that the renamer's preview shows files of two folders."""
    more = folder / "more"
    more.mkdir(parents=True)
    (folder / "index.htm").write_bytes(
        b'<?xml version="1.0" encoding="UTF-8"?>\r\n'
        b'<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" '
        b'"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">\r\n'
        b'<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Home</title>'
        b'<meta name="keywords" content="home, start" /></head>\r\n'
        b'<body bgcolor="#ffffff"><p>Welcome  to the <a href="news.html">news</a>.</p>'
        b'<img src="logo.png" alt="" /></body></html>\r\n')
    (folder / "news.html").write_bytes(
        b"<html><head><title>News</title></head>\n<body><h1>News</h1>\n"
        b"<p>Caf\xe9 opened, see http://example.org/cafe</p>\n</body></html>\n")
    (more / "about.htm").write_bytes(
        b"<HTML><HEAD><TITLE>About us</TITLE></HEAD><BODY TEXT=black>\r\n"
        b"<SCRIPT>var a = 1;</SCRIPT><P>About   us</P></BODY></HTML>\r\n")
    (folder / "notes.txt").write_bytes(
        b"Notes  with  double spaces   \r\nsee www.example.org\r\n\r\n\r\nend\r\n")
    (more / "readme.txt").write_bytes(b"A readme\nsecond line  \n")
    wav = folder / "tone.wav"
    run("sox", "-n", "-r", "44100", "-c", "1", str(wav), "synth", "0.4", "sine", "440")
    run("lame", "--quiet", "--tt", "Tone", "--ta", "Tester", "--add-id3v2", str(wav),
        str(folder / "tone.mp3"))
    wav.unlink()


class Program:
    """One start of the program in its own copy (settings, languages, guide) with the
    window report switched on."""

    def __init__(self, display, binary, work, language, scale, shots):
        self.display = display
        self.language = language
        self.scale = scale
        self.shots = shots
        self.config = f"{language.lower()}-x{scale}"
        self.failures = []
        self.passed = 0
        self.started = time.monotonic()
        self.statuses = []
        self.seen = set()
        app = work / "app"
        app.mkdir(parents=True)
        shutil.copy2(binary, app / "quorvane")
        for data in ("lang", "Docs"):
            shutil.copytree(binary.parent / data, app / data)
        (app / "quorvane.ini").write_text(
            f"[main]\nlang={language}\nWizard=0\nSubDir=1\n"
            "[Exts]\nhtm=1\nhtml=1\ntxt=1\nmp3=1\n", encoding="utf-8")
        self.files = work / "files"
        make_fixtures(self.files)
        self.reports = work / "report"
        self.reports.mkdir()
        run_dir = work / "run"
        run_dir.mkdir(mode=0o700)
        env = dict(display.env, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(scale),
                   QUORVANE_WINDOW_REPORT=str(self.reports), XDG_RUNTIME_DIR=str(run_dir),
                   LC_ALL="C.UTF-8", LANG="C.UTF-8")
        env.pop("QT_AUTO_SCREEN_SCALE_FACTOR", None)
        env.pop("QT_SCREEN_SCALE_FACTORS", None)
        self.log = open(work / "program.log", "w")
        self.proc = subprocess.Popen([str(app / "quorvane"), str(self.files)], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    # ---- what the program shows ----

    def step(self, text):
        if os.environ.get("QV_DISPLAY_TRACE"):
            print(f"  {time.monotonic() - self.started:6.1f} s  {text}", flush=True)

    def report(self):
        request = self.reports / "request"
        answer = self.reports / "report.json"
        if answer.exists():
            answer.unlink()
        request.write_text("report")
        deadline = time.monotonic() + REPORT_TIMEOUT
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise CheckFailed(f"the program ended (status {self.proc.returncode})")
            if not request.exists() and answer.exists():
                return json.loads(answer.read_text(encoding="utf-8"))
            time.sleep(0.03)
        raise CheckFailed("the program did not answer a window report")

    def wait(self, what, test, timeout=10.0):
        """The first report for which test(report) gives a true value, returned with it."""
        deadline = time.monotonic() + timeout
        while True:
            rep = self.report()
            value = test(rep)
            if value:
                return rep, value
            if time.monotonic() > deadline:
                raise CheckFailed(f"waited in vain for {what}")
            time.sleep(0.1)

    @staticmethod
    def window(rep, name):
        for w in rep["windows"]:
            if w["name"] == name:
                return w
        return None

    @staticmethod
    def widget(win, name):
        """The named control of the window; "Parent/Name" for the one in that parent."""
        parent, _, name = name.rpartition("/")
        for w in win["widgets"]:
            if w["name"] == name and (not parent or w.get("parent") == parent):
                return w
        return None

    def wait_window(self, name, timeout=10.0):
        return self.wait(f"window {name}", lambda rep: self.window(rep, name), timeout)

    def settled(self, name):
        """The report once the window has stayed in one place for a moment: the window
        manager frames and places it, and the program brings it whole onto the screen."""
        last = None
        deadline = time.monotonic() + 5
        while True:
            time.sleep(0.15)
            rep = self.report()
            win = self.window(rep, name)
            place = win and (win["frame"], win["geometry"])
            if place == last or time.monotonic() > deadline:
                return rep
            last = place

    def wait_gone(self, name, timeout=10.0):
        return self.wait(f"window {name} to close", lambda rep: not self.window(rep, name)
                         and not self.message_box(rep), timeout)[0]

    @staticmethod
    def message_box(rep):
        for w in rep["windows"]:
            if w["class"] == "QMessageBox":
                return w
        return None

    # ---- a person's input ----

    def device(self, win, x, y):
        dpr = win.get("dpr", 1)
        return round(x * dpr), round(y * dpr)

    def find(self, win_name, name):
        win = self.window(self.report(), win_name)
        if not win:
            raise CheckFailed(f"no window {win_name} to click {name} in")
        w = self.widget(win, name)
        if not w:
            raise CheckFailed(f"no control {name} in {win_name}")
        return win, w

    def scroll_to(self, win_name, name):
        """Turns the mouse wheel over the window's scrolled options until the control is
        in view, as a person would."""
        for _ in range(40):
            win, w = self.find(win_name, name)
            if w["shown"] == w["rect"]:
                return
            area = self.widget(win, "OptionScroll")
            if not area:
                return
            x, y, width, height = area["shown"]
            px, py = self.device(win, x + width / 2, y + height / 2)
            wheel = "5" if w["rect"][1] + w["rect"][3] > y + height else "4"
            run("xdotool", "mousemove", str(px), str(py), "sleep", "0.05", "click", wheel,
                env=self.display.env)
            time.sleep(0.05)
        raise CheckFailed(f"{name} in {win_name} does not scroll into view")

    def click(self, win_name, name, at_left=False):
        """Clicks the middle of the named control (a check box near its box)."""
        self.scroll_to(win_name, name)
        win, w = self.find(win_name, name)
        x, y, width, height = w["shown"]
        if width <= 0 or height <= 0:
            raise CheckFailed(f"{name} in {win_name} cannot be seen to be clicked")
        cx = x + (min(8, width / 2) if at_left else width / 2)
        px, py = self.device(win, cx, y + height / 2)
        run("xdotool", "mousemove", str(px), str(py), "sleep", "0.05", "click", "1",
            env=self.display.env)

    def key(self, *keys):
        run("xdotool", "key", "--delay", "30", *keys, env=self.display.env)

    def type(self, text):
        run("xdotool", "type", "--delay", "20", text, env=self.display.env)

    def set_text(self, win_name, name, text):
        self.click(win_name, name)
        self.key("ctrl+a")
        self.type(text)

    # ---- checks ----

    def fail(self, text):
        shot = self.shots / f"{self.config}-{len(self.failures) + 1}.png"
        try:
            self.display.screenshot(shot)
        except subprocess.CalledProcessError:
            shot = None
        line = f"[{self.config}] {text}" + (f" (screen: {shot})" if shot else "")
        self.failures.append(line)
        print("FAIL " + line, flush=True)

    def expect(self, ok, text):
        """One check: counted as passed, or a failure with a picture of the screen."""
        if ok:
            self.passed += 1
        else:
            self.fail(text)

    def frame(self, win):
        """The window with the frame the window manager put around it, in the program's
        (logical) pixels, as the X server has it: the window's place on the screen and the
        frame's extents the window manager announces."""
        dpr = win.get("dpr", 1)
        env = self.display.env
        try:
            info = subprocess.run(["xwininfo", "-id", win["wid"]], env=env, capture_output=True,
                                  text=True, check=True).stdout
            extents = subprocess.run(["xprop", "-id", win["wid"], "_NET_FRAME_EXTENTS"], env=env,
                                     capture_output=True, text=True, check=True).stdout
        except (KeyError, subprocess.CalledProcessError):
            return win["frame"]
        value = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            value[key] = int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
        numbers = [int(n) for n in re.findall(r"\d+", extents.partition("=")[2])]
        left, right, top, bottom = numbers if len(numbers) == 4 else (0, 0, 0, 0)
        return [(value["Absolute upper-left X"] - left) / dpr,
                (value["Absolute upper-left Y"] - top) / dpr,
                (value["Width"] + left + right) / dpr, (value["Height"] + top + bottom) / dpr]

    def check_window(self, win, where):
        """The window fits, its frame's controls are whole on the screen, no text is cut."""
        label = f"{where}: window {win['name']} \"{win['title']}\""
        avail = win.get("available")
        frame = self.frame(win)
        self.expect(not avail or inside(frame, avail),
                    f"{label} at {frame} does not fit the screen's available area {avail}")
        for role in ("process", "status", "progress"):
            name = win.get(role)
            if not name:
                continue
            w = self.widget(win, name)
            # The quick-info table has no Process press and no status line.
            if w is None and win["name"] == "HTMLQInfo1" and role != "progress":
                continue
            self.expect(w is not None, f"{label}: its {role} control {name} is not shown")
            if w is not None:
                self.expect(w["shown"] == w["rect"] and (not avail or inside(w["rect"], avail)),
                            f"{label}: its {role} control {name} is not whole on the screen "
                            f"({w['shown']} of {w['rect']})")
        for w in win["widgets"]:
            if "cut" not in w or w["shown"][2] <= 0 or w["shown"][3] <= 0:
                continue
            # The program measures and judges (app/WindowReport.cpp); the sizes are told.
            sizes = f"{w['need']} px of {w['measure']} for {w['room']}"
            if "needHeight" in w:
                sizes += f", {w['needHeight']} px of height for {w['roomHeight']}"
            self.expect(not w["cut"],
                        f"{label}: {w['class']} {w['name']} \"{w['text']}\" is cut ({sizes})")
        self.seen.add(win["name"])

    def check_all(self, rep, where):
        for win in rep["windows"]:
            self.check_window(win, where)

    # ---- the paths ----

    def answer_message_box(self, where, expected=False):
        """A message box that shows is read, checked and closed with Enter."""
        rep = self.report()
        box = self.message_box(rep)
        if not box:
            return None
        self.check_window(box, where)
        text = " / ".join(w["text"] for w in box["widgets"]
                          if w["class"] == "QLabel" and w.get("text"))
        if not expected:
            self.fail(f"{where}: a message came: {text}")
        self.key("Return")
        self.wait(f"the message of {where} to close", lambda r: not self.message_box(r))
        return text

    def search(self):
        self.click("Form1", "Button8")
        time.sleep(0.3)  # the click reaches the program before the next report is asked for
        rep, rows = self.wait("the search's files in the list", lambda r: (
            self.widget(self.window(r, "Form1"), "ListView1") or {}).get("rows", 0))
        self.expect(rows >= 5, f"the search listed {rows} files of the 6 fixtures")
        return rep

    def open_tool(self, category, button, form):
        self.step(f"open {form}")
        self.click("Form1", f"Button{category}")
        self.wait(f"tool button {button}", lambda r: self.widget(
            self.window(r, "Form1"), f"Button{button}"))
        self.click("Form1", f"Button{button}")
        self.wait_window(form)
        rep = self.settled(form)
        self.check_window(self.window(rep, form), f"{form} opened")
        return rep

    def process(self, form):
        """Presses Process and reads the status line when the run is over."""
        self.step(f"process {form}")
        win = self.window(self.report(), form)
        waiting = self.widget(win, win["status"])["text"]
        self.click(form, win["process"])

        def over(rep):
            if self.message_box(rep):
                return "message"
            w = self.window(rep, form)
            if w and not w["running"]:
                status = self.widget(w, w["status"])
                if status and status["text"] != waiting:
                    return status["text"]
            return None

        rep, status = self.wait(f"the run of {form} to end", over, timeout=30)
        if status == "message":
            self.answer_message_box(f"{form} after Process")
            rep = self.report()
            status = self.widget(self.window(rep, form), win["status"])["text"]
        self.statuses.append(f"{form}: {status}")
        counts = [int(n) for n in re.findall(r"\d+", status)]
        self.expect(len(counts) == 3 and counts[0] >= 1 and counts[2] == 0,
                    f"{form}: the status line after Process says \"{status}\", not a run that "
                    "worked on files without failures")
        self.check_window(self.window(rep, form), f"{form} after Process")
        return counts

    def close_tool(self, form):
        self.step(f"close {form}")
        self.key("Escape")
        self.wait_gone(form)

    def walk(self):
        self.wait_window("Form1", timeout=20)
        rep = self.settled("Form1")
        self.check_all(rep, "start")
        rep = self.search()
        self.check_window(self.window(rep, "Form1"), "after the search")

        # Cleaner & replacer: Process with its first field empty says what is missing; then
        # the advanced pass, removing double spaces.
        self.open_tool(11, 15, "CleanRepl1")
        self.click("CleanRepl1", "Button1")
        self.wait("the cleaner's message", self.message_box)
        self.answer_message_box("CleanRepl1 with its first field empty", expected=True)
        self.click("CleanRepl1", "RadioButton5", at_left=True)
        self.click("CleanRepl1", "CheckBox11", at_left=True)
        self.process("CleanRepl1")
        self.close_tool("CleanRepl1")

        # HTML to text: link addresses after links.
        self.open_tool(12, 15, "HTML2Text1")
        self.click("HTML2Text1", "CheckBox1", at_left=True)
        self.process("HTML2Text1")
        self.close_tool("HTML2Text1")

        # Colour manager: a background colour typed in.
        self.open_tool(12, 16, "HTMLColor1")
        self.set_text("HTMLColor1", "Edit2", "#FFFFCC")
        self.process("HTMLColor1")
        self.close_tool("HTMLColor1")

        # Quick info: its table fills by itself.
        self.open_tool(12, 17, "HTMLQInfo1")
        rep, rows = self.wait("the quick-info table", lambda r: (
            (self.widget(self.window(r, "HTMLQInfo1"), "ListView1") or {}).get("rows", 0)
            >= 3 and not self.window(r, "HTMLQInfo1")["running"]), timeout=20)
        self.statuses.append("HTMLQInfo1: table filled")
        self.check_window(self.window(rep, "HTMLQInfo1"), "HTMLQInfo1 filled")
        self.close_tool("HTMLQInfo1")

        # Passport: a title from the file name.
        self.open_tool(12, 18, "HTMLPassport1")
        self.set_text("HTMLPassport1", "Edit1", "Page %%1")
        self.process("HTMLPassport1")
        self.close_tool("HTMLPassport1")

        # Text to HTML: addresses become links.
        self.open_tool(12, 19, "Text2HTML1")
        self.click("Text2HTML1", "CheckBox3", at_left=True)
        self.process("Text2HTML1")
        self.close_tool("Text2HTML1")

        # MP3 tag editor: a new title.
        self.search()
        self.open_tool(13, 15, "MP3Edit1")
        self.set_text("MP3Edit1", "Edit1", "Display test")
        self.process("MP3Edit1")
        self.close_tool("MP3Edit1")
        # What the run wrote, read by another program's reader.
        from mutagen.id3 import ID3
        title = str(ID3(self.files / "tone.mp3").get("TIT2", ""))
        self.expect(title.lower() == "display test",
                    f"the tag editor's run left the title \"{title}\" in tone.mp3")
        # The cleaner's run took the double spaces out of the text.
        notes = (self.files / "notes.txt").read_bytes()
        self.expect(b"  " not in notes, f"the cleaner's run left double spaces: {notes!r}")

        # The About box.
        self.step("About")
        self.click("Form1", "Button20")
        self.wait_window("About")
        self.check_window(self.window(self.settled("About"), "About"), "About box")
        self.key("Escape")
        self.wait_gone("About")

        # The wizard, page by page, with the search on its fourth page.
        self.step("wizard")
        self.click("Form1", "MainMenu1#Wizard1")
        self.wait_window("Form4")
        for page in range(1, 6):
            self.step(f"wizard page {page}")
            time.sleep(0.2)
            rep = self.report()
            if page == 4:
                rep, _ = self.wait("the wizard's file list", lambda r: (
                    self.widget(self.window(r, "Form4"), "ListView1") or {}).get("rows", 0))
            if page == 5:
                self.click("Form4", "TreeView1")  # a tool's description shows
                rep = self.report()
            self.check_window(self.window(rep, "Form4"), f"wizard page {page}")
            if page < 5:
                self.click("Form4", "Form4/Button3")
        self.click("Form4", "Form4/Button1")
        self.wait_gone("Form4")
        self.wait_window("Form1")

        # Renamer last, as it gives the files new names: a template with a prefix.
        self.step("search")
        self.search()
        self.open_tool(14, 15, "Renamer1")
        self.set_text("Renamer1", "Edit1", "new-%%1")
        time.sleep(0.6)  # the preview follows a pause in typing
        self.check_window(self.window(self.report(), "Renamer1"), "Renamer1 with a template")
        self.process("Renamer1")
        renamed = [p.name for p in self.files.rglob("new-*")]
        self.expect(len(renamed) >= 5,
                    f"the renamer gave {len(renamed)} files the new names: {renamed}")
        self.close_tool("Renamer1")

        expected = {"Form1", "Form4", "About", "CleanRepl1", "HTML2Text1", "HTMLColor1",
                    "HTMLQInfo1", "HTMLPassport1", "Text2HTML1", "MP3Edit1", "Renamer1"}
        self.expect(expected <= self.seen, f"windows never checked: {sorted(expected - self.seen)}")

        self.click("Form1", "Button21")  # Exit
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end after Exit")

    def docs(self, folder):
        """A picture of each window as it first shows, cropped to its frame."""
        def shoot(name, form):
            time.sleep(0.2)
            win = self.window(self.settled(form), form)
            x, y, w, h = self.frame(win)
            dpr = win.get("dpr", 1)
            path = folder / f"{name}.png"
            self.display.screenshot(path, [round(v * dpr) for v in (x, y, w, h)])
            run("convert", str(path), "-strip", "-colors", "256", str(path))
            print(f"wrote {path}", flush=True)

        self.wait_window("Form1", timeout=20)
        self.search()
        shoot("main", "Form1")
        for name, category, button, form in [
                ("cleaner", 11, 15, "CleanRepl1"), ("html2text", 12, 15, "HTML2Text1"),
                ("color", 12, 16, "HTMLColor1"), ("quickinfo", 12, 17, "HTMLQInfo1"),
                ("passport", 12, 18, "HTMLPassport1"), ("text2html", 12, 19, "Text2HTML1"),
                ("mp3editor", 13, 15, "MP3Edit1"), ("renamer", 14, 15, "Renamer1")]:
            self.open_tool(category, button, form)
            if form == "HTMLQInfo1":
                time.sleep(1.0)
            if form == "Renamer1":
                self.set_text(form, "Edit1", "%%3 - %%1")
                time.sleep(0.8)
            shoot(name, form)
            self.close_tool(form)
        self.click("Form1", "Button20")
        self.wait_window("About")
        shoot("about", "About")
        self.key("Escape")
        self.wait_gone("About")
        self.click("Form1", "MainMenu1#Wizard1")
        self.wait_window("Form4")
        for page in range(1, 6):
            if page == 5:
                self.click("Form4", "TreeView1")  # a tool's description shows
            shoot(f"wizard-{page}", "Form4")
            if page < 5:
                self.click("Form4", "Form4/Button3")
        self.click("Form4", "Form4/Button1")
        self.wait_gone("Form4")
        self.click("Form1", "Button21")
        self.proc.wait(10)

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", type=Path, help="the program (build/release/bin/quorvane)")
    parser.add_argument("--out", type=Path, default=Path("build/display-test"),
                        help="folder for the pictures of failed checks")
    parser.add_argument("--docs", type=Path, help="save a picture of every window at scale 2 "
                        "into this folder instead of testing")
    parser.add_argument("--only", help="one configuration, such as russian-x2")
    parser.add_argument("--language", default="English", help="the language of --docs")
    args = parser.parse_args()

    binary = args.binary.resolve()
    out = args.out.resolve()
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    started = time.monotonic()
    display = Display(1920, 1080)
    failures, statuses, passed = [], [], 0
    try:
        configs = [(args.language, 2)] if args.docs else [
            (language, scale) for scale in (1, 2) for language in ("English", "Russian")]
        for language, scale in configs:
            program = None
            if args.only and f"{language.lower()}-x{scale}" != args.only:
                continue
            with tempfile.TemporaryDirectory(prefix="qv-display-") as work:
                try:
                    program = Program(display, binary, Path(work), language, scale, out)
                    print(f"== {program.config}", flush=True)
                    if args.docs:
                        args.docs.mkdir(parents=True, exist_ok=True)
                        program.docs(args.docs.resolve())
                    else:
                        program.walk()
                except CheckFailed as e:
                    if program:
                        program.fail(f"the walk stopped: {e}")
                    else:
                        failures.append(f"[{language} x{scale}] {e}")
                finally:
                    if program:
                        program.end()
                        failures += program.failures
                        passed += program.passed
                        statuses += [f"[{program.config}] {s}" for s in program.statuses]
    finally:
        display.close()

    for line in statuses:
        print("status " + line)
    seconds = time.monotonic() - started
    if failures:
        print(f"\n{len(failures)} display checks FAILED in {seconds:.0f} s; pictures of the "
              f"screen at each failure are in {out}:")
        for line in failures:
            print("  " + line)
    else:
        print(f"\nAll display checks passed in {seconds:.0f} s.")
    print(f"display: {passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
