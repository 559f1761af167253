"""The program as a Debian user gets it: the stripped release build out of
its .deb (tests/packaging builds it), unpacked into a root of its own and run
from there. It is built to show the built-in page."""

import os
import pathlib
import subprocess
import time
import unittest

from harness.case import ShellTestCase, variant
from harness.window_facts import WindowChecks

PACKAGE = "dorvi-videoedit"
# As in test_variants: a shell that wrongly loads a web page asks for it
# within a second or so of its window.
QUIET_PERIOD = 3


def release_deb():
    folder = os.environ.get("DORVI_E2E_RELEASE_DEB_DIR")
    if not folder:
        raise RuntimeError("DORVI_E2E_RELEASE_DEB_DIR is not set; run the end-to-end tests through CTest")
    debs = sorted(pathlib.Path(folder).glob(f"{PACKAGE}_*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"want one {PACKAGE} package in {folder}, found {debs}")
    return debs[0]


class PackagedProgram(WindowChecks, ShellTestCase):
    @variant("release_package")
    def test_unpacked_release_shows_the_built_in_page(self):
        root = self.workdir / "root"
        subprocess.run(["dpkg-deb", "-x", str(release_deb()), str(root)], check=True, timeout=120)
        program = root / "usr/bin" / PACKAGE
        kind = subprocess.run(["file", "-b", str(program)], capture_output=True, text=True,
                              check=True, timeout=60).stdout
        self.assertRegex(kind, r"\bELF\b.*, stripped")

        process = self.launch(program)
        wid = self.main_window(process)
        self.check_all(wid)
        time.sleep(QUIET_PERIOD)
        self.assertTrue(process.running(), process.describe())
        self.assert_no_traffic("the built-in page must not reach any server")


if __name__ == "__main__":
    unittest.main()
