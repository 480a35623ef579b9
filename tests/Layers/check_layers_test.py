#!/usr/bin/env python3
"""scripts/check-layers on small trees: what it must refuse, and what it must let through."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                     'check-layers')

README = """# Engine

## Layers

1. `Engine/Core`: the bottom.
2. `Engine/Render`: uses Core.
3. `Engine/Session`: uses both.
4. `Tools`: uses the engine.
5. `App`: uses everything.

## Core (`Engine/Core`)
1. `Engine/Video`: a numbered list in another section is not the order.
"""

# Files every tree holds: each includes only downward (or sideways, or something outside).
CLEAN = {
    'Engine/Core/Log.h': '#pragma once\n#include <string>\n',
    'Engine/Core/Scene.h': '#pragma once\n#include "Log.h"\n#include "Engine/Core/Log.h"\n',
    'Engine/Render/Renderer.cpp': '#include "Engine/Core/Scene.h"\n#include "Renderer.h"\n',
    'Engine/Render/Renderer.h': '#pragma once\n#include <vector>\n',
    'Engine/Session/AppSession.cpp':
        '#include "Engine/Render/Renderer.h"\n#include "nlohmann/json.hpp"\n',
    'Tools/Timeline/Timeline.h': '#pragma once\n#include "Engine/Session/AppSession.cpp"\n',
    'App/main.cpp': '#include "Timeline/Timeline.h"\n#include "Engine/Core/Log.h"\n',
    'tests/Engine/AnyTest.cpp': '#include "App/main.cpp"\n',
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        files = {**CLEAN, 'Engine/README.md': README, **extra}
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_only_includes_downward_passes(self):
        code, out = run({})
        self.assertEqual(code, 0, out)
        self.assertIn('5 layers, 0 upward includes', out)

    def test_each_upward_include_is_named_with_its_file_and_line(self):
        cases = [
            ('a lower engine folder', 'Engine/Core/Time.h',
             '#pragma once\n\n#include "Engine/Render/Renderer.h"\n',
             'Engine/Core/Time.h:3: includes Engine/Render/Renderer.h (Engine/Render)'),
            ('through a relative path', 'Engine/Core/Time.cpp',
             '#include "../Session/AppSession.cpp"\n',
             'Engine/Core/Time.cpp:1: includes Engine/Session/AppSession.cpp'),
            ('the engine into the tools', 'Engine/Session/Trace.cpp',
             '  #  include "Timeline/Timeline.h"\n',
             'Engine/Session/Trace.cpp:1: includes Tools/Timeline/Timeline.h (Tools)'),
            ('the tools into the app', 'Tools/Soak/Player.cpp', '#include "App/main.cpp"\n',
             'Tools/Soak/Player.cpp:1: includes App/main.cpp (App)'),
        ]
        for what, path, text, message in cases:
            with self.subTest(what):
                code, out = run({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn('1 upward includes', out)

    def test_a_folder_missing_from_the_list_fails(self):
        code, out = run({'Engine/Physics/Body.h': '#pragma once\n'})
        self.assertEqual(code, 1, out)
        self.assertIn('Engine/Physics/Body.h: in no layer', out)

    def test_a_readme_without_the_list_fails_instead_of_passing_everything(self):
        code, out = run({'Engine/README.md': '# Engine\n\n1. `Engine/Core`\n'})
        self.assertNotEqual(code, 0, out)
        self.assertIn('no numbered list under "## Layers"', out)


if __name__ == '__main__':
    unittest.main()
