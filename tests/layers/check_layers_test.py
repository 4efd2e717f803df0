#!/usr/bin/env python3
"""The layer check on small trees: each broken rule is named with its file, line and reason, and
what the table allows passes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# (file, its include line, the problem reported, or None when the include is allowed)
CASES = [
    ("gameplay/Puffkin.cpp", "#include <SDL.h>",
     'gameplay/Puffkin.cpp:2: #include <SDL.h>: SDL is seen only by platform/sdl/, platform/web/, '
     'tests/platform_sdl/, bench/platform_sdl/; gameplay/ goes through their C++ interface'),
    ("screens/Menu.h", "#  include <SDL2/SDL_mixer.h>",
     'screens/Menu.h:2: #include <SDL2/SDL_mixer.h>: SDL is seen only by platform/sdl/, platform/web/, '
     'tests/platform_sdl/, bench/platform_sdl/; screens/ goes through their C++ interface'),
    ("gameplay/Puffkin.cpp", '#include "screens/GameScene.h"',
     'gameplay/Puffkin.cpp:2: #include "screens/GameScene.h": gameplay/ may include platform/system/, '
     'platform/storage/, platform/audio/, platform/engine/, platform/ui/, pitch/, levels/, gameplay/ only, '
     'not screens/'),
    ("screens/Menu.cpp", '#include "headless/SimCore.h"',
     'screens/Menu.cpp:2: #include "headless/SimCore.h": screens/ may include platform/system/, '
     'platform/storage/, platform/audio/, platform/engine/, platform/ui/, pitch/, levels/, gameplay/, '
     'screens/ only, not headless/'),
    ("screens/Menu.cpp", '#include "app/puffkin/Scripted.h"',
     'screens/Menu.cpp:2: #include "app/puffkin/Scripted.h": nothing includes a program\'s code; what several '
     'programs share belongs in a library (headless/ for the driving code)'),
    ("app/puffkin/main.cpp", '#include "app/puffkin-sim/Flow.h"',
     'app/puffkin/main.cpp:2: #include "app/puffkin-sim/Flow.h": nothing includes a program\'s code; what '
     'several programs share belongs in a library (headless/ for the driving code)'),
    ("gameplay/Puffkin.cpp", '#include "platform/sdl/SdlBackend.h"',
     'gameplay/Puffkin.cpp:2: #include "platform/sdl/SdlBackend.h": gameplay/ may include platform/system/, '
     'platform/storage/, platform/audio/, platform/engine/, platform/ui/, pitch/, levels/, gameplay/ only, '
     'not platform/sdl/'),
    ("platform/engine/Engine.cpp", '#include "pitch/Params.h"',
     'platform/engine/Engine.cpp:2: #include "pitch/Params.h": platform/engine/ may include platform/system/, '
     'platform/audio/, platform/engine/ only, not pitch/'),
    ("pitch/Tracker.cpp", '#include "levels/LevelSO.h"',
     'pitch/Tracker.cpp:2: #include "levels/LevelSO.h": pitch/ may include platform/system/, '
     'platform/storage/, platform/audio/, platform/engine/, platform/ui/, pitch/ only, not levels/'),
    ("platform/sdl/Window.cpp", '#include "platform/web/WebBackend.h"',
     'platform/sdl/Window.cpp:2: #include "platform/web/WebBackend.h": platform/sdl/ may include '
     'platform/system/, platform/audio/, platform/engine/, platform/sdl/ only, not platform/web/'),
    ("levels/Song.cpp", "#include <emscripten.h>",
     'levels/Song.cpp:2: #include <emscripten.h>: emscripten is seen only by platform/web/, app/puffkin-web/; '
     'levels/ goes through their C++ interface'),
    ("headless/Tour.cpp", '#include "SimCore.h"',
     'headless/Tour.cpp:2: #include "SimCore.h": not in headless/; include it by its folder '
     '("layer/SimCore.h")'),
    ("tests/screens_flow/Song.cpp", '#include "../levels/MidiFixture.h"',
     'tests/screens_flow/Song.cpp:2: #include "../levels/MidiFixture.h": a relative path reaches past the '
     'folder; include the header by its folder ("tests/levels/MidiFixture.h")'),
    ("tools/Thing.cpp", "#include <vector>",
     'tools/Thing.cpp:1: tools/ is not in the layer table (tests/layers/check_layers.py): add it with the '
     'folders it may include'),
    ("platform/storage/FilePreferenceStore.cpp", '#include "platform/engine/Engine.h"',
     'platform/storage/FilePreferenceStore.cpp:2: #include "platform/engine/Engine.h": platform/storage/ may '
     'include platform/system/, platform/storage/ only, not platform/engine/'),
    ("platform/system/System.cpp", '#include "platform/engine/Engine.h"',
     'platform/system/System.cpp:2: #include "platform/engine/Engine.h": platform/system/ may include '
     'platform/system/ only, not platform/engine/'),
    ("platform/audio/Mixer.cpp", '#include "platform/storage/AtomicFile.h"',
     'platform/audio/Mixer.cpp:2: #include "platform/storage/AtomicFile.h": platform/audio/ may include '
     'platform/system/, platform/audio/ only, not platform/storage/'),
    ("platform/engine/Renderer.cpp", '#include "platform/ui/ScrollList.h"',
     'platform/engine/Renderer.cpp:2: #include "platform/ui/ScrollList.h": platform/engine/ may include '
     'platform/system/, platform/audio/, platform/engine/ only, not platform/ui/'),
    ("platform/Thing.cpp", "#include <vector>",
     "platform/Thing.cpp:1: platform/ holds only its libraries' folders (platform/system/, "
     'platform/storage/, platform/audio/, platform/engine/, platform/ui/, platform/sdl/, platform/web/); move '
     'the file into the one it belongs to'),
    ("gameplay/Puffkin.cpp", '#include "platform/Thing.h"',
     'gameplay/Puffkin.cpp:2: #include "platform/Thing.h": platform/ holds only its libraries\' folders; '
     'include the header from its library (platform/system/, platform/storage/, platform/audio/, '
     'platform/engine/, platform/ui/)'),
    # What the table allows.
    ("levels/SaveGame.cpp", '#include "pitch/HearingBand.h"', None),
    ("platform/sdl/SdlBackend.cpp", "#include <SDL_ttf.h>", None),
    ("platform/web/WebMicrophone.cpp", "#include <emscripten/emscripten.h>", None),
    ("platform/ui/ScrollList.cpp", '#include "platform/engine/Engine.h"', None),
    ("platform/web/KeyValueTextStore.h", '#include "platform/storage/TextStore.h"', None),
    ("headless/ChartPicture.cpp", '#include "platform/sdl/SdlBackend.h"', None),
    ("app/puffkin/Scripted.cpp", '#include "headless/ScreenTour.h"', None),
    ("tests/platform_sdl/SdlBackendTests.cpp", "#include <SDL_image.h>", None),
    ("tests/pitch/TrackerTest.cpp", '#include "tests/pitch/Signals.h"', None),
    ("gameplay/Puffkin.cpp", '#include "toml++/toml.hpp"', None),
    ("gameplay/Puffkin.cpp", "#include <nlohmann/json.hpp>", None),
]


class LayerCheck(unittest.TestCase):
    def test_each_broken_rule_is_named_and_allowed_includes_pass(self):
        for path, include, expected in CASES:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, os.path.dirname(path)))
                with open(os.path.join(root, path), "w") as f:
                    f.write("// a file\n" + include + "\nint x;\n")
                self.assertEqual(check_layers.check_tree(root), [expected] if expected else [])

    def test_a_header_beside_the_file_and_build_folders(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "app/puffkin"))
            os.makedirs(os.path.join(root, "build-web/gameplay"))
            os.makedirs(os.path.join(root, "tests/web/node_modules/x"))
            with open(os.path.join(root, "app/puffkin/Scripted.h"), "w") as f:
                f.write("#pragma once\n")
            with open(os.path.join(root, "app/puffkin/main.cpp"), "w") as f:
                f.write('#include "Scripted.h"\n')
            for skipped in ("build-web/gameplay/A.cpp", "tests/web/node_modules/x/a.c"):
                with open(os.path.join(root, skipped), "w") as f:
                    f.write("#include <SDL.h>\n")
            self.assertEqual(check_layers.check_tree(root), [])

    def test_a_circle_inside_a_platform_folder_and_the_one_kept(self):
        def tree(root, files):
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)

        with tempfile.TemporaryDirectory() as root:
            tree(root, {"platform/ui/List.h": '#pragma once\n#include "platform/ui/Rows.h"\n',
                        "platform/ui/Rows.h": "#pragma once\n",
                        "platform/ui/Rows.cpp": '#include "platform/ui/Rows.h"\n\n#include "platform/ui/List.h"\n',
                        "platform/ui/Spring.cpp": '#include "platform/ui/List.h"\n'})
            self.assertEqual(check_layers.check_tree(root), [
                'platform/ui/List.h:2: #include "platform/ui/Rows.h": List, Rows include one another in a circle '
                'inside platform/ui/; give the lower one a small interface of its own that the higher implements'])
        with tempfile.TemporaryDirectory() as root:
            tree(root, {"platform/engine/GameObject.h": '#include "platform/engine/Component.h"\n'
                                                        '#include "platform/engine/Transform.h"\n',
                        "platform/engine/Component.cpp": '#include "platform/engine/GameObject.h"\n',
                        "platform/engine/Transform.cpp": '#include "platform/engine/GameObject.h"\n',
                        "gameplay/Puffkin.cpp": '#include "gameplay/Obstacle.h"\n',
                        "gameplay/Obstacle.cpp": '#include "gameplay/Puffkin.h"\n'})
            self.assertEqual(check_layers.check_tree(root), [])

    def test_the_command_fails_on_a_break_and_passes_on_a_clean_tree(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "gameplay"))
            path = os.path.join(root, "gameplay/A.cpp")
            with open(path, "w") as f:
                f.write('#include "platform/engine/Engine.h"\n')
            self.assertEqual(check_layers.main(["check_layers.py", root]), 0)
            with open(path, "a") as f:
                f.write("#include <SDL.h>\n")
            self.assertEqual(check_layers.main(["check_layers.py", root]), 1)


if __name__ == "__main__":
    unittest.main()
