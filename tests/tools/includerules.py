#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program's folders include one another downward only, and no files include one another in
a circle. The layers, lowest first: the service's rules; the downloads and the player built on
them; the song list, which shows downloads; the suggestions, which route like a search; the
window, which wires them all. Only the window's own files may include the window.

includerules.py SOURCE_DIR [--show]: exit 1 and one line per breach, --show prints the graph."""
import os
import re
import sys

LAYERS = {'service': 0, 'download': 1, 'player': 1, 'songlist': 2, 'suggest': 3, 'app': 4}
WINDOW = 'app/mainwindow.h'
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def read_includes(root):
    includes = {}
    for folder in LAYERS:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.endswith(('.cpp', '.h')):
                path = folder + '/' + name
                with open(os.path.join(root, path), encoding='utf-8') as source:
                    includes[path] = [m.group(1) for m in map(INCLUDE.match, source) if m and '/' in m.group(1)]
    return includes


def breaches(includes):
    found = []
    for path, targets in includes.items():
        folder = path.split('/')[0]
        for target in targets:
            other = target.split('/')[0]
            if target == WINDOW and folder != 'app':
                found.append(f'{path} includes the window ({WINDOW})')
            elif other in LAYERS and other != folder and LAYERS[other] >= LAYERS[folder]:
                found.append(f'{path} includes {target}, of a folder at or above its own')
    # A header and its source are one unit: the circle is between units.
    unit = lambda p: os.path.splitext(p)[0]
    graph = {}
    for path, targets in includes.items():
        graph.setdefault(unit(path), set()).update(unit(t) for t in targets if unit(t) != unit(path))
    state = {}

    def visit(node, trail):
        state[node] = 'open'
        for next_node in sorted(graph.get(node, ())):
            if state.get(next_node) == 'open':
                circle = trail[trail.index(next_node):] + [next_node]
                found.append('circle: ' + ' -> '.join(circle))
            elif next_node not in state:
                visit(next_node, trail + [next_node])
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


def main():
    includes = read_includes(sys.argv[1])
    if '--show' in sys.argv:
        for path, targets in includes.items():
            for target in targets:
                print(f'{path} -> {target}')
    found = breaches(includes)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
