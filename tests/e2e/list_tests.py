#!/usr/bin/python3
"""Prints every end-to-end test for CMake, one a line:
<ctest name> TAB <unittest id> TAB <variant build it needs, or ->."""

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
    suite = unittest.defaultTestLoader.discover(str(HERE), pattern="test_*.py",
                                                top_level_dir=str(HERE))
    for test in _flatten(suite):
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
