"""Browsing data kept on disk: what the panel stores in one run of the shell
is there in the next, as in a browser that is closed and opened again."""

import unittest

from harness.case import START_TIMEOUT, ShellTestCase

# First run: stores a cookie that lasts a day, a session cookie and an item
# of local storage. Every run reports what it found before it stored anything.
PAGE = """
const found = {cookies: document.cookie, item: localStorage.getItem("kept")};
document.cookie = "kept=cookie; max-age=86400; path=/; secure; samesite=strict";
document.cookie = "session=cookie; path=/; secure; samesite=strict";
localStorage.setItem("kept", "item");
const run = found.item === null ? "first" : "later";
e2e.report({kind: run, ...found});
"""

# The folders where a user's programs keep their data.
USER_FOLDERS = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")


class BrowsingData(ShellTestCase):
    def run_and_close(self, kind, env=None):
        shell = self.launch(env=env)
        wid = self.main_window(shell)
        found = self.report_of(kind, shell)
        self.display.close(wid)
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
        return shell, found

    def test_cookies_and_local_storage_survive_a_restart(self):
        self.serve_panel(PAGE)
        first, found = self.run_and_close("first")
        self.assertEqual(found["cookies"], "", "a new home starts with no cookies")
        same_user = {name: first.env[name] for name in USER_FOLDERS}
        _, found = self.run_and_close("later", env=same_user)
        self.assertEqual(found["item"], "item")
        # A session cookie ends with the session, as in a browser.
        self.assertEqual(found["cookies"], "kept=cookie")


if __name__ == "__main__":
    unittest.main()
