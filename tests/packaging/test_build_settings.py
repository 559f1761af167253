"""The build settings a folder compiles in, when it is configured again with
other ones: configure-only runs of this source into scratch folders, read back
from the generated build_settings.h and the status block.

CTest passes cmake in the environment (see CMakeLists.txt beside this file);
each test method is one CTest test."""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PRODUCTION = ("panel.dorvi.io", "dorvi.io")
STAGING = ("panel.staging.dorvi.io", "staging.dorvi.io")


def derived(host):
    return f"https://{host}/app/videoedit?standalone=1"


def hosts(pair):
    return [f"-DDORVI_PANEL_HOST={pair[0]}", f"-DDORVI_SERVICE_DOMAIN={pair[1]}"]


def configure(folder, *args):
    cmake = os.environ.get("DORVI_PKG_CMAKE")
    if cmake is None:
        raise RuntimeError("DORVI_PKG_CMAKE is not set; run these tests through CTest")
    done = subprocess.run([cmake, "-S", str(SOURCE), "-B", str(folder), "-DDORVI_BUILD_TESTS=OFF", *args],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"configuring with {args} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def compiled_in(folder):
    """The product's build_settings.h, each string decoded."""
    header = (pathlib.Path(folder) / "gen" / "dorvi-videoedit" / "build_settings.h").read_text()
    settings = {}
    for name, literal in re.findall(r'char (\w+)\[\] =\s*"((?:\\x[0-9a-f]{2})*)"', header):
        settings[name] = bytes.fromhex(literal.replace("\\x", "")).decode()
    return settings


def edit_cache(folder, name, value):
    """Rewrites one entry's value in place, as a cache editor does (ccmake,
    cmake-gui): its help text stays."""
    cache = pathlib.Path(folder) / "CMakeCache.txt"
    text, count = re.subn(rf"^({name}:[A-Z]+=).*$", lambda m: m.group(1) + value, cache.read_text(),
                          flags=re.M)
    assert count == 1, f"{name} is not in the cache"
    cache.write_text(text)


def forget_derivation(folder):
    """Makes the cache one written before the address's origin was kept."""
    cache = pathlib.Path(folder) / "CMakeCache.txt"
    text, count = re.subn(r"^DORVI_PANEL_URL_DERIVED_FROM:INTERNAL=.*\n", "", cache.read_text(), flags=re.M)
    assert count == 1, "the cache keeps no derivation"
    cache.write_text(text)


# (what is checked, configure runs one after the other into one folder, with
# cache edits between them as callables, the address compiled in at the end)
CASES = (
    ("default, then the staging hosts", [[], hosts(STAGING)], derived(STAGING[0])),
    ("staging, then back to production", [hosts(STAGING), hosts(PRODUCTION)], derived(PRODUCTION[0])),
    ("a run without settings changes nothing", [hosts(STAGING), []], derived(STAGING[0])),
    ("the address follows again once removed",
     [["-DDORVI_PANEL_URL="], hosts(STAGING), ["-UDORVI_PANEL_URL"]], derived(STAGING[0])),
    ("a folder from before the origin was kept",
     [[], lambda folder: forget_derivation(folder), hosts(STAGING)], derived(STAGING[0])),
)
GIVEN = (
    ("production address", derived(PRODUCTION[0])),
    ("another https address", "https://editor.example/videoedit"),
    ("empty", ""),
    ("not http", "dorvi://localhost/index.html"),
    ("http that does not parse", "http://[panel"),
)


class FollowsHost(unittest.TestCase):
    def test_derived_address_follows_host(self):
        for what, runs, url in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                for step in runs:
                    if callable(step):
                        step(folder)
                    else:
                        configure(folder, *step)
                settings = compiled_in(folder)
                self.assertEqual(settings["panel_url"], url)
                self.assertEqual(settings["panel_host"], url.split("/")[2])


class KeptAsGiven(unittest.TestCase):
    def test_given_address_survives_host_change(self):
        for what, url in GIVEN:
            for when in ("with the first run", "on a later run"):
                with self.subTest(what, when=when), tempfile.TemporaryDirectory() as folder:
                    if when == "with the first run":
                        configure(folder, f"-DDORVI_PANEL_URL={url}")
                    else:
                        configure(folder)
                        configure(folder, f"-DDORVI_PANEL_URL={url}")
                    configure(folder, *hosts(STAGING))
                    configure(folder)
                    settings = compiled_in(folder)
                    self.assertEqual(settings["panel_url"], url)
                    self.assertEqual((settings["panel_host"], settings["service_domain"]), STAGING)

    def test_address_edited_in_the_cache_survives_host_change(self):
        with tempfile.TemporaryDirectory() as folder:
            configure(folder)
            edit_cache(folder, "DORVI_PANEL_URL", "https://editor.example/videoedit")
            configure(folder, *hosts(STAGING))
            self.assertEqual(compiled_in(folder)["panel_url"], "https://editor.example/videoedit")


class Reported(unittest.TestCase):
    def test_configure_prints_what_is_compiled_in(self):
        with tempfile.TemporaryDirectory() as folder:
            configure(folder)
            for args in (hosts(STAGING), ["-DDORVI_PANEL_URL="]):
                out = configure(folder, *args)
                settings = compiled_in(folder)
                block = re.search(r"^-- Build settings:\n((?: {5}.*\n){3})", out, flags=re.M)
                self.assertIsNotNone(block, out)
                printed = dict(re.findall(r"^ {5}(panel address|panel host|service domain) +(.*)$",
                                          block.group(1), flags=re.M))
                self.assertEqual(set(printed), {"panel address", "panel host", "service domain"})
                self.assertTrue(printed["panel address"].startswith(f"'{settings['panel_url']}' "),
                                printed)
                self.assertEqual(printed["panel host"], settings["panel_host"])
                self.assertEqual(printed["service domain"], settings["service_domain"])


if __name__ == "__main__":
    unittest.main()
