#!/usr/bin/env python3
"""Checks that the source folders depend on each other one way only.

The folders stand in this order, lowest first:

    base -> serial -> settings -> transfer -> display -> commands -> plot -> app

A file may include headers of its own folder and of folders below it, never of
a folder above. Inside each folder, widget code lives in ui/; a file outside
ui/ (QtCore-only logic) includes no ui/ header and no QtGui, QtWidgets or
QtSvg header. Only app/ includes the main window. app/main.cpp, the program's
entry point, is built into the executable, not into a library, and may
include anything below it.

The settings store is opened in one place: only app/ opens it (or asks where
it lives) and hands it to the parts that keep settings; no file of another
folder opens one of its own.

Usage: check_layers.py [PROJECT_ROOT]. Prints each breach and exits with 1
when there is one.
"""
import glob
import os
import re
import sys

ORDER = ["base", "serial", "settings", "transfer", "display", "commands", "plot", "app"]
RANK = {name: i for i, name in enumerate(ORDER)}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
# Opening a settings store: the old free function, asking where the user's
# store lives, or making a SettingsStore object.
STORE_OPEN = re.compile(r"\bopenSettingsStore\s*\(|\bSettingsStore::userFilePath\s*\("
                        r"|\bmake_(?:unique|shared)\s*<\s*SettingsStore\s*>|\bnew\s+SettingsStore\b"
                        r"|\bSettingsStore\s+\w+\s*[({]")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)
# The store's own files define what the others may not call.
STORE_FILES = {os.path.join("base", "settingsstore.h"), os.path.join("base", "settingsstore.cpp")}


def gui_headers():
    """Names of the headers of Qt's GUI modules, as #include <...> names them."""
    names = set()
    for module in ("QtGui", "QtWidgets", "QtSvg", "QtSvgWidgets", "QtCharts"):
        for folder in glob.glob(f"/usr/include/*/qt6/{module}") + glob.glob(f"/usr/include/qt6/{module}"):
            names.add(module)
            for entry in os.listdir(folder):
                names.add(entry)
                names.add(f"{module}/{entry}")
    return names


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    gui = gui_headers()
    if not gui:
        print("check_layers: no Qt GUI headers found; install qt6-base-dev")
        return 1
    breaches = []
    checked = 0
    for folder in ORDER:
        for path in sorted(glob.glob(os.path.join(root, folder, "**", "*.[ch]*"), recursive=True)):
            if not path.endswith((".h", ".cpp")):
                continue
            checked += 1
            rel = os.path.relpath(path, root)
            core = "/ui/" not in "/" + rel and rel != os.path.join("app", "main.cpp")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for kind, name in INCLUDE.findall(text):
                if kind == '"':
                    top = name.split("/", 1)[0]
                    if top in RANK and RANK[top] > RANK[folder]:
                        breaches.append(f"{rel}: includes {name}, from {top}/, which stands above {folder}/")
                    if core and "/ui/" in name:
                        breaches.append(f"{rel}: QtCore-only code includes the widget header {name}")
                    if name.endswith("frmterminal.h") and folder != "app":
                        breaches.append(f"{rel}: only app/ may include the main window")
                elif core and name in gui:
                    breaches.append(f"{rel}: QtCore-only code includes the GUI header <{name}>")
            if folder != "app" and rel not in STORE_FILES:
                for line_no, line in enumerate(COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text).splitlines(), 1):
                    if STORE_OPEN.search(line):
                        breaches.append(f"{rel}:{line_no}: opens the settings store; only app/ opens it and hands it in")
    for b in breaches:
        print(b)
    print(f"check_layers: {checked} files, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
