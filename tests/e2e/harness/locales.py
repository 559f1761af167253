"""Locales a test's shell runs in, generated for the test alone (the
machine has only C.UTF-8, and its locales are never changed): each is
made once per test process with localedef from the `locales` package's
sources, and the shell finds it through LOCPATH."""

import atexit
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

_SOURCES = pathlib.Path("/usr/share/i18n/locales")
_NAME = re.compile(r"^([a-z]{2,3}_[A-Z]{2})\.UTF-8$")
_folder = None


def _locales_folder():
    global _folder
    if _folder is None:
        _folder = pathlib.Path(tempfile.mkdtemp(prefix="dorvi-locales-"))
        # Read by the shell's user too.
        _folder.chmod(0o755)
        atexit.register(shutil.rmtree, _folder, True)
    return _folder


def locale_env(env):
    """LOCPATH for the locales that env's LANG, LC_ALL and LC_MESSAGES
    name, made if need be; {} when they name none to make."""
    names = {env[k] for k in ("LANG", "LC_ALL", "LC_MESSAGES") if _NAME.match(env.get(k, ""))}
    if not names:
        return {}
    folder = _locales_folder()
    for name in sorted(names):
        source = _NAME.match(name).group(1)
        if not (folder / name).is_dir():
            if not (_SOURCES / source).is_file():
                raise AssertionError(f"no locale source {_SOURCES / source}: install the locales package")
            subprocess.run(["localedef", "--no-archive", "-i", source, "-f", "UTF-8", str(folder / name)],
                           check=True, capture_output=True, timeout=120)
    return {"LOCPATH": str(folder)}
