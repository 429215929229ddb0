#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# An assistive tool's view of the running window, through AT-SPI as a screen reader has it:
# finds the application, reads every widget's role, name and description, types a keyword into
# the search line and presses the search button through their accessible interfaces, then reads
# the line under the list and the rows. Prints one JSON object on stdout.
#   atspi_client.py APPLICATION NO_MATCH_KEYWORD KEYWORD
import json
import sys
import time

import pyatspi

TIMEOUT_S = 20


def wait_for(what, timeout=TIMEOUT_S):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    return None


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop[i]
        if app is not None and app.name == name:
            return app
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node[i]
        if child is None:
            continue
        yield child
        # A list's cells are read on their own below.
        if child.getRole() != pyatspi.ROLE_LIST:
            yield from descendants(child)


def fresh(node):
    # The client library keeps names it has read; the window's texts change meanwhile.
    node.clear_cache()
    return node


def find(frame, role, name=None, description=None):
    for node in descendants(frame):
        if node.getRole() == role and (name is None or node.name == name) \
                and (description is None or node.description == description):
            return node
    return None


def rows(view):
    fresh(view)
    return [fresh(view[i]).name for i in range(view.childCount)]


def search(frame, keyword, tip, settled):
    line = find(frame, pyatspi.ROLE_TEXT, name="搜索框")
    line.queryEditableText().setTextContents(keyword)
    button = find(frame, pyatspi.ROLE_PUSH_BUTTON, name="搜索")
    button.queryAction().doAction(0)
    wait_for(lambda: settled(fresh(tip).name))
    return fresh(tip).name


def main():
    name, no_match, keyword = sys.argv[1:4]
    app = wait_for(lambda: application(name))
    if app is None:
        print(json.dumps({"error": "the application %s never appeared on the accessibility bus" % name}))
        return 1
    frame = wait_for(lambda: app.childCount > 0 and app[0])
    widgets = [[node.getRoleName(), node.name, node.description] for node in descendants(frame)]
    tip = find(frame, pyatspi.ROLE_LABEL, description="搜索、播放和下载的提示")
    view = find(frame, pyatspi.ROLE_LIST, name="歌曲列表")
    result = {"widgets": widgets}
    result["noMatchTip"] = search(frame, no_match, tip, lambda text: text not in ("", "正在搜索…"))
    # The button's press action clicks a moment later, so the earlier message is not yet gone.
    result["tip"] = search(frame, keyword, tip, lambda text: text == "" and rows(view))
    result["rows"] = rows(view)
    print(json.dumps(result, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
