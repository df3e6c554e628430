#!/usr/bin/env python3
"""Checks that the folders directly under a source folder include each other in
their declared layers.

  check_layers.py ROOT LAYERS

LAYERS lists ROOT's folders bottom first, one layer a line, the folders of one
layer separated by spaces; lines that start with '#' are comments. Every
folder of ROOT is in exactly one layer. A source file may include a file of
its own folder, of a folder of its own layer or of a lower one; an include of
a higher layer's file is refused, and so is any circle of includes between
folders (within a layer too). Each refusal names the file and line that makes
it. The same holds for the link lines of the folders' CMakeLists.txt: a
library a folder makes (kq_library, add_library) links no library of a
higher layer's folder. Tests, fuzz targets, benchmarks and test drivers (folders named tests,
fuzz, bench, testing) may include anything and are not read.

An include names a file by a path relative to its own folder or by a path
that ends a file's path under ROOT (the libraries put their folders on the
include path); a name that fits files of two folders is refused as well,
since the check could not tell which one it reaches. Exit status 0 when all
holds, 1 when anything is refused, 2 for a bad command line or LAYERS file.
"""
import collections
import os
import re
import sys

SKIPPED = {'tests', 'fuzz', 'bench', 'testing'}
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.inl')
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def read_layers(path, folders):
    level, errors = {}, []
    with open(path, encoding='utf-8') as f:
        layer = 0
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith('#'):
                continue
            for name in text.split():
                if name in level:
                    errors.append(f'{path}:{number}: {name} is in two layers')
                elif name not in folders:
                    errors.append(f'{path}:{number}: {name} is not a folder of the source folder')
                level[name] = layer
            layer += 1
    for name in sorted(folders):
        if name not in level:
            errors.append(f'{path}: the folder {name} is in no layer')
    return level, errors


def source_files(root, folders):
    files = {}
    for folder in folders:
        for directory, subdirectories, names in os.walk(os.path.join(root, folder)):
            subdirectories[:] = sorted(d for d in subdirectories if d not in SKIPPED)
            for name in sorted(names):
                if name.endswith(SOURCES):
                    files[os.path.normpath(os.path.join(directory, name))] = folder
    return files


def folder_of_include(including, target, files, by_suffix, root):
    """The folders an include can reach: its own directory's file first, then
    every file whose path under ROOT ends with the include's path."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if beside in files:
        return {files[beside]}
    if target.startswith('../') or target.startswith('./'):
        return set()
    return by_suffix.get(target, set())


LIBRARY = re.compile(r'(?:kq_library|add_library)\(\s*([A-Za-z0-9_]+)')
LINK = re.compile(r'target_link_libraries\(\s*([A-Za-z0-9_]+)([^)]*)\)', re.S)


def link_refusals(root, folders, level):
    """Every link of a folder's library to a higher layer's library."""
    lists = []
    for folder in folders:
        for directory, subdirectories, names in os.walk(os.path.join(root, folder)):
            subdirectories[:] = sorted(subdirectories)
            if 'CMakeLists.txt' in names:
                lists.append((folder, os.path.join(directory, 'CMakeLists.txt')))
    owner, texts = {}, []
    for folder, path in lists:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        texts.append((folder, path, text))
        for found in LIBRARY.finditer(text):
            owner[found.group(1)] = folder
    refused = []
    for folder, path, text in texts:
        for found in LINK.finditer(text):
            target = found.group(1)
            if owner.get(target) != folder:
                continue
            line = text.count('\n', 0, found.start()) + 1
            for word in found.group(2).split():
                other = owner.get(word)
                if other is not None and other != folder and level[other] > level[folder]:
                    refused.append(f'{path}:{line}: {folder}\'s library {target} links {word} of '
                                   f'{other}, a higher layer ({level[other] + 1})')
    return refused


def find_cycles(edges, folders):
    """Tarjan's strongly connected sets, iteratively."""
    graph = collections.defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    index, low, stack, on, sets, counter = {}, {}, [], set(), [], [0]
    for start in sorted(folders):
        if start in index:
            continue
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        work = [(start, iter(sorted(graph[start])))]
        while work:
            node, successors = work[-1]
            advanced = False
            for w in successors:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(graph[w]))))
                    advanced = True
                    break
                if w in on:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    members.append(w)
                    if w == node:
                        break
                if len(members) > 1:
                    sets.append(sorted(members))
    return sets


def check(root, layers_path):
    if not os.path.isdir(root):
        print(f'check_layers: {root} is not a folder', file=sys.stderr)
        return 2
    folders = sorted(d for d in os.listdir(root)
                     if os.path.isdir(os.path.join(root, d)) and d not in SKIPPED)
    level, errors = read_layers(layers_path, set(folders))
    if errors:
        for error in errors:
            print(error)
        return 2
    files = source_files(root, folders)
    by_suffix = collections.defaultdict(set)
    for path, folder in files.items():
        parts = os.path.relpath(path, root).split(os.sep)
        for i in range(1, len(parts)):
            by_suffix['/'.join(parts[i:])].add(folder)
    refused = []
    edges = collections.defaultdict(list)
    for path, folder in sorted(files.items()):
        with open(path, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                target = found.group(1)
                reached = folder_of_include(path, target, files, by_suffix, root)
                if len(reached) > 1 and folder not in reached:
                    refused.append(f'{path}:{number}: "{target}" names files of '
                                   f'{" and ".join(sorted(reached))}')
                    continue
                if len(reached) != 1 or folder in reached:
                    continue
                (other,) = reached
                edges[(folder, other)].append(f'{path}:{number}')
                if level[other] > level[folder]:
                    refused.append(f'{path}:{number}: {folder} (layer {level[folder] + 1}) includes '
                                   f'"{target}" of {other}, a higher layer ({level[other] + 1})')
    for members in find_cycles(edges, folders):
        inside = [(a, b) for (a, b) in edges if a in members and b in members]
        where = '; '.join(f'{a} -> {b} at {edges[(a, b)][0]}' for a, b in sorted(inside))
        refused.append(f'{root}: {" ".join(members)} include each other in a circle: {where}')
    refused += link_refusals(root, folders, level)
    for line in refused:
        print(line)
    print(f'check_layers: {root}: {len(folders)} folders in {len(set(level.values()))} layers, '
          f'{len(edges)} folder-to-folder includes, {len(refused)} refused')
    return 1 if refused else 0


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return check(os.path.normpath(argv[1]), argv[2])


if __name__ == '__main__':
    sys.exit(main(sys.argv))
