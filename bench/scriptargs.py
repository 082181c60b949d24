"""The argument parser the bench scripts share: a bad option or value is
refused with one line on standard error and exit status 2, before the
script builds or writes anything."""

import argparse
import sys


class Parser(argparse.ArgumentParser):
    def __init__(self, prog, description):
        super().__init__(prog=prog, description=description,
                         formatter_class=argparse.RawDescriptionHelpFormatter)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (see {self.prog} --help)\n")
        sys.exit(2)
