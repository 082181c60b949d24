"""What the bench scripts share: the argument parser, by which a bad
option or value is refused with one line on standard error and exit status
2 before the script builds or writes anything; and loading one script into
another."""

import argparse
import importlib.machinery
import os
import sys
import types


class Parser(argparse.ArgumentParser):
    def __init__(self, prog, description):
        super().__init__(prog=prog, description=description,
                         formatter_class=argparse.RawDescriptionHelpFormatter)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (see {self.prog} --help)\n")
        sys.exit(2)


def load(name):
    """The bench script name (gen.py, icount), loaded as a module."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    loader = importlib.machinery.SourceFileLoader(name.split(".")[0], path)
    module = types.ModuleType(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module
