"""What the bench scripts share: the argument parser, by which a bad
option or value is refused with one line on standard error and exit status
2 before the script builds or writes anything; the number of parallel
build jobs; a quiet stop on Ctrl-C or SIGTERM; builds that a stop ends
quietly too; files written whole or not at all; and loading one script
into another."""

import argparse
import importlib.machinery
import os
import signal
import subprocess
import sys
import types


class Parser(argparse.ArgumentParser):
    def __init__(self, prog, description, buildjobs=False):
        super().__init__(prog=prog, description=description,
                         formatter_class=argparse.RawDescriptionHelpFormatter)
        if buildjobs:
            self.add_argument("-j", "--jobs", type=jobcount)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (see {self.prog} --help)\n")
        sys.exit(2)

    def jobs(self, args):
        """The parallel jobs of the builds: -j N, else JOBS, else the
        processors. A bad JOBS is refused like a bad option."""
        if args.jobs is not None:
            return args.jobs
        value = os.environ.get("JOBS")
        if value is None:
            return os.cpu_count() or 1
        try:
            return jobcount(value)
        except argparse.ArgumentTypeError as e:
            self.error(f"JOBS={e}")


def jobcount(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"{text}: must be a whole number, 1 or more")
    return int(text)


class Stopped(BaseException):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


def _stop(signum, frame):
    raise Stopped(128 + signum)


def main(run):
    """Runs run(). Ctrl-C or SIGTERM stops it where it is, the command it
    waits for included, with no traceback: exit 130 or 143."""
    signal.signal(signal.SIGINT, _stop)
    signal.signal(signal.SIGTERM, _stop)
    try:
        run()
    except Stopped as e:
        sys.exit(e.status)


def quietly(cmd, env=None):
    """Runs a build command, its output kept back: shown when it fails,
    or when it warns, never when a stop ends it. It runs in a session of
    its own, so that Ctrl-C at the terminal reaches this script alone,
    which then ends the command and all it started, unheard."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, env=env, start_new_session=True)
    try:
        out, _ = proc.communicate()
    except BaseException:
        # Asked to stop, make removes the file it was writing.
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        raise
    text = out.decode(errors="replace")
    if proc.returncode != 0:
        sys.stderr.write(text)
        sys.exit(f"{' '.join(cmd)} failed with status {proc.returncode}")
    if "warning" in text:
        sys.stderr.write(text)


def writewhole(path, data, mode="w"):
    """Writes data to path through a file beside it, so that a stop halfway
    leaves no file that a later run would take for whole."""
    part = path + ".part"
    try:
        with open(part, mode) as f:
            f.write(data)
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.remove(part)


def load(name):
    """The bench script name (gen.py, icount), loaded as a module."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    loader = importlib.machinery.SourceFileLoader(name.split(".")[0], path)
    module = types.ModuleType(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module
