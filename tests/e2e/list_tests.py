#!/usr/bin/python3
"""Prints every end-to-end test for CMake, one a line:
<ctest name> TAB <unittest id> TAB <variant build it needs, or ->.
Folders given as arguments are searched too (tests/sanitized)."""

import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))


def _flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flatten(item)
        else:
            yield item


def main():
    folders = [HERE, *(pathlib.Path(arg).resolve() for arg in sys.argv[1:])]
    suites = [unittest.TestLoader().discover(str(folder), pattern="test_*.py",
                                            top_level_dir=str(folder))
              for folder in folders]
    for test in _flatten(suites):
        if isinstance(test, unittest.loader._FailedTest):
            print(f"cannot load {test.id()}: {test._exception}", file=sys.stderr)
            return 1
        module, cls, method = test.id().split(".")
        name = ".".join(["e2e", module.removeprefix("test_"), cls, method.removeprefix("test_")])
        needs = getattr(getattr(test, test._testMethodName), "dorvi_variant", "-")
        print(f"{name}\t{test.id()}\t{needs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
