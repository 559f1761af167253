"""Who the shell runs as: an ordinary user of the test's namespaces
(sandbox.ordinary_users), so that the kernel's permission checks apply as on
a desktop, and the folders and files it is given are that user's."""

import os
import shutil
import stat


def run_as(user):
    """The start of a command line that runs the rest as user, with no other
    groups and no privileges; nothing when user is None (the namespace's
    root, in a run without ordinary users)."""
    if user is None:
        return []
    # Found here: the program's own PATH may hold no system folder at all.
    return [shutil.which("setpriv") or "/usr/bin/setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--"]


def hand_over(folder, user):
    """Gives user what the test (the namespace's root) made under folder, the
    folder too: its programs must write there as the user. What belongs to
    someone else already is left alone, and so are sticky folders (a /tmp
    of the test's): those are shared, and stay root's, as /tmp does."""
    def give(path):
        info = os.lstat(path)
        if info.st_uid == 0 and not (stat.S_ISDIR(info.st_mode) and info.st_mode & stat.S_ISVTX):
            os.lchown(path, user, user)
        return info

    top = give(folder)
    if not stat.S_ISDIR(top.st_mode):
        return
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            give(os.path.join(parent, name))
