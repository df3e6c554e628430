#!/usr/bin/env python3
"""The layer check on small trees written here: a tree in its layers passes;
an upward include, a circle inside one layer, an include that could reach two
folders, a link to a higher layer's library and a folder left out of the
layers are each refused, naming the file
and line that make them; what tests include is not read. A file counts for
the folder that holds it, whatever folder its include path names (folders
whose headers share one include path are told apart by the file an include
names), and a folder's libraries in its subfolders are the folder's.

  check_layers_test.py CHECKER SCRATCH_FOLDER
"""
import os
import shutil
import subprocess
import sys
import unittest

CHECKER = None
SCRATCH = None


def write_tree(root, files, layers):
    shutil.rmtree(root, ignore_errors=True)
    for path, text in files.items():
        full = os.path.join(root, 'src', path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)
    layers_path = os.path.join(root, 'LAYERS')
    with open(layers_path, 'w', encoding='utf-8') as f:
        f.write('# bottom first\n' + layers)
    return os.path.join(root, 'src'), layers_path


def run(source, layers):
    done = subprocess.run([sys.executable, CHECKER, source, layers], capture_output=True,
                          text=True, check=False)
    return done.returncode, done.stdout + done.stderr


# Three modules: base at the bottom, then world, then game.
BASE = {
    'base/value.h': '#pragma once\n',
    'base/value.cpp': '#include "value.h"\n',
    'world/world.h': '#pragma once\n#include "value.h"\n',
    'world/detail/step.cpp': '#include "../world.h"\n#include "vertix/core/vector3d.h"\n',
    'game/game.cpp': '#include "world.h"\n#include "value.h"\n',
    'game/tests/game_test.cpp': '#include "world.h"\n',
    'base/tests/base_test.cpp': '#include "game.h"\n',
}
LAYERS = 'base\nworld\ngame\n'


class CheckLayers(unittest.TestCase):
    def tree(self, name, changes=None, layers=LAYERS):
        files = dict(BASE)
        files.update(changes or {})
        return write_tree(os.path.join(SCRATCH, name), files, layers)

    def test_a_tree_in_its_layers_passes(self):
        status, out = run(*self.tree('clean'))
        self.assertEqual(status, 0, out)
        self.assertIn('3 folders in 3 layers, 3 folder-to-folder includes, 0 refused', out)

    def test_refusals_name_their_file_and_line(self):
        cases = [
            # name, changed files, layers, what the output must say
            ('upward', {'base/value.cpp': '#include "value.h"\n\n#include "world.h"\n'}, LAYERS,
             ['base/value.cpp:3: base (layer 1) includes "world.h" of world, a higher layer (2)']),
            ('circle', {'world/world.h': '#pragma once\n#include "game_face.h"\n',
                        'game/game_face.h': '#pragma once\n'}, 'base\nworld game\n',
             ['game world include each other in a circle', 'world -> game at ',
              'world/world.h:2']),
            ('twice', {'world/names.h': '#pragma once\n', 'base/names.h': '#pragma once\n',
                       'game/game.cpp': '#include "names.h"\n'}, LAYERS,
             ['game/game.cpp:1: "names.h" names files of base and world']),
            ('link', {'base/CMakeLists.txt': 'kq_library(base_lib SOURCES value.cpp)\n'
                                             'target_link_libraries(base_lib\n    PRIVATE world_lib)\n',
                      'world/CMakeLists.txt': 'kq_library(world_lib SOURCES detail/step.cpp)\n'}, LAYERS,
             ["base/CMakeLists.txt:2: base's library base_lib links world_lib of world, "
              'a higher layer (2)']),
        ]
        for name, changes, layers, expected in cases:
            with self.subTest(name):
                status, out = run(*self.tree(name, changes, layers))
                self.assertEqual(status, 1, out)
                for text in expected:
                    self.assertIn(text, out)

    def test_a_file_counts_for_its_folder_not_its_include_path(self):
        # As in the engine: two folders keep headers under one include path
        # (vertix/io/), and a folder holds a second library in a subfolder.
        shared = {
            'base/include/vertix/io/read.h': '#pragma once\n',
            'world/include/vertix/io/attrs.h': '#pragma once\n#include "vertix/io/read.h"\n',
            'world/CMakeLists.txt': 'kq_library(world_lib SOURCES detail/step.cpp)\n'
                                    'target_link_libraries(world_lib PUBLIC world_maps)\n'
                                    'add_subdirectory(maps)\n',
            'world/maps/CMakeLists.txt': 'kq_library(world_maps SOURCES maps.cpp)\n'
                                         'target_link_libraries(world_maps PUBLIC world_lib)\n',
            'world/maps/maps.cpp': '#include "vertix/io/attrs.h"\n',
            'game/CMakeLists.txt': 'kq_library(game_lib SOURCES game.cpp)\n',
        }
        status, out = run(*self.tree('paths', shared))
        self.assertEqual(status, 0, out)
        for name, changes, expected in [
                ('path_up', {'base/value.cpp': '#include "vertix/io/attrs.h"\n'},
                 'base/value.cpp:1: base (layer 1) includes "vertix/io/attrs.h" of world, '
                 'a higher layer (2)'),
                ('nested_link', {'world/maps/CMakeLists.txt':
                                 'kq_library(world_maps SOURCES maps.cpp)\n'
                                 'target_link_libraries(world_maps PUBLIC game_lib)\n'},
                 "world/maps/CMakeLists.txt:2: world's library world_maps links game_lib of "
                 'game, a higher layer (3)')]:
            with self.subTest(name):
                status, out = run(*self.tree(name, {**shared, **changes}))
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_every_folder_needs_its_one_layer(self):
        for name, layers, expected in [
                ('missing', 'base\nworld\n', 'the folder game is in no layer'),
                ('doubled', 'base\nworld game\ngame\n', 'game is in two layers'),
                ('unknown', 'base\nworld\ngame\nsound\n', 'sound is not a folder')]:
            with self.subTest(name):
                status, out = run(*self.tree(name, layers=layers))
                self.assertEqual(status, 2, out)
                self.assertIn(expected, out)

    def test_folders_that_share_an_include_path_are_told_apart(self):
        # Two libraries put their headers under one include path (ui/kit/):
        # an include reaches the folder of the file it names, whichever
        # folder's path it shares.
        shared = {'base/include/ui/kit/low.h': '#pragma once\n',
                  'game/include/ui/kit/high.h': '#pragma once\n#include "ui/kit/low.h"\n'}
        status, out = run(*self.tree('shared', shared))
        self.assertEqual(status, 0, out)
        self.assertIn('3 folder-to-folder includes, 0 refused', out)
        shared['base/value.cpp'] = '#include "value.h"\n#include "ui/kit/high.h"\n'
        status, out = run(*self.tree('shared_upward', shared))
        self.assertEqual(status, 1, out)
        self.assertIn('base/value.cpp:2: base (layer 1) includes "ui/kit/high.h" of game, '
                      'a higher layer (3)', out)


if __name__ == '__main__':
    CHECKER, SCRATCH = sys.argv[1], sys.argv[2]
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main(argv=[sys.argv[0], '-v'])
