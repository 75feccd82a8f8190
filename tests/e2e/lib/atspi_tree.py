"""Reads the program's accessible objects over AT-SPI and checks what assistive tools announce.

    python3 atspi_tree.py ready            wait until the accessibility registry answers
    python3 atspi_tree.py window           check the declaration window
    python3 atspi_tree.py chooser          check the saved-file chooser
    python3 atspi_tree.py dump             print every object with its role and name

Exit status 0 when the checks pass; the problems found are printed one a line.
"""
import re
import sys
import time

import pyatspi

APP = "Quorvel"
TOOLBAR = ["清空", "加载", "保存", "导出", "退出"]
INPUT_ROLES = {"text", "spin button", "combo box"}


def plain(text):
    """A caption as spoken: without blanks and the colons that end captions."""
    return re.sub(r"[\s:：]", "", text or "")


def children(obj):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield child


def walk(obj, depth=0):
    yield obj, depth
    for child in children(obj):
        yield from walk(child, depth + 1)


def relation_targets(obj, kind):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == kind:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def application(seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app.name == APP and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def top_level(app, role, name, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for window in children(app):
            if window.getRoleName() == role and window.name == name:
                return window
        time.sleep(0.2)
    return None


def check_window(app):
    problems = []
    window = top_level(app, "frame", APP)
    if window is None:
        return ["no window of role frame named %s: %s" % (APP, [(w.getRoleName(), w.name) for w in children(app)])]
    objects = list(walk(window))
    buttons = [plain(o.name) for o, _ in objects if o.getRoleName() == "push button"]
    for caption in TOOLBAR:
        if caption not in buttons:
            problems.append("toolbar button %s not announced (buttons: %s)" % (caption, buttons))
    inputs = 0
    for obj, _ in objects:
        role = obj.getRoleName()
        if role not in INPUT_ROLES or obj.parent.getRoleName() == "combo box":
            continue  # the edit inside an editable list speaks for the list
        inputs += 1
        labels = relation_targets(obj, pyatspi.RELATION_LABELLED_BY)
        if role == "combo box":
            # A list's name is its current item; its caption is its label or its description.
            caption = labels[0] if labels else obj.description
            if not plain(caption):
                problems.append("list without caption (value %r)" % obj.name)
            continue
        if not plain(obj.name):
            problems.append("%s without a name (labels %s)" % (role, labels))
        elif labels and not plain(labels[0]).startswith(plain(obj.name)) and plain(obj.name) not in plain(labels[0]):
            problems.append("%s named %r but labelled %r" % (role, obj.name, labels[0]))
    if inputs < 40:
        problems.append("only %d inputs announced" % inputs)
    return problems


def check_chooser(app):
    dialog = top_level(app, "dialog", "文件加载")
    if dialog is None:
        return ["no dialog named 文件加载"]
    problems = []
    objects = [o for o, _ in walk(dialog)]
    lists = [o for o in objects if o.getRoleName() in ("tree", "tree table", "table", "list")]
    if not lists or plain(lists[0].name) != "文件名称":
        problems.append("the file list is not named 文件名称: %s" % [(o.getRoleName(), o.name) for o in lists])
    buttons = sorted(plain(o.name) for o in objects if o.getRoleName() == "push button")
    if buttons != sorted(["确定O", "取消C"]):
        problems.append("buttons announced as %s" % buttons)
    banner = [o for o in objects if o.name == "选择文件"]
    if not banner:
        problems.append("the banner's caption 选择文件 is not announced")
    return problems


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else "dump"
    if command == "ready":
        pyatspi.Registry.getDesktop(0).childCount  # starts the registry on the session bus
        return 0
    app = application()
    if app is None:
        print("the program did not register with the accessibility bus")
        return 1
    if command == "dump":
        for obj, depth in walk(app):
            print("  " * depth + "%s | %r | %r" % (obj.getRoleName(), obj.name, obj.description))
        return 0
    problems = check_window(app) if command == "window" else check_chooser(app)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
