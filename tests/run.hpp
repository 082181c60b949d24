// Runs the built interpreter as a user would and collects what it did.
#pragma once

#include <string>
#include <vector>

struct runresult {
  std::string out;
  std::string err;
  int status;         // exit status, or 128 + signal number
  long stdinconsumed; // bytes of standard input the run read
};

// The interpreter under test: INTERPRETER_UNDER_TEST from the environment
// when set (an emulator's wrapper, say), else the one this build made.
// Throws when that path is not absolute: the runs start in another folder.
const char *interpreterpath();

// Whether the interpreter under test is another build than this one.
bool otherinterpreter();

// Whether the interpreter under test is a Windows program, as
// INTERPRETER_UNDER_TEST_OS=windows says: it then has no rlimits, no
// SIGPIPE, no device files, no file permissions of its own under wine, and
// the system's reasons in its messages are Windows' own.
bool windowsinterpreter();

// A fresh directory for this test process; runs start in it.
std::string workdir();

std::string readfile(const std::string &path);

void writefile(const std::string &path, const std::string &content);

struct runoptions {
  std::string input{};      // what standard input holds
  std::string stdinpath{};  // or this file as standard input
  bool closedstdin = false; // or none at all
  std::string stdoutpath{}; // standard output goes here; else collected
  unsigned seconds = 120;   // then the run is killed (128 + SIGALRM)
  // If the tests run as root, the run gives up root's right to read any
  // file.
  bool unprivileged = false;
  unsigned long stacklimit = 0;           // RLIMIT_STACK in bytes, when not 0
  unsigned long addresslimit = 0;         // RLIMIT_AS in bytes, when not 0
  std::vector<std::string> environment{}; // NAME=VALUE added to the run's
  bool errtoout = false; // standard error goes where standard output does
  // A command, looked up on PATH, that runs the interpreter (a memory
  // checker, say): its words come first.
  std::vector<std::string> under{};
};

// Runs the interpreter with args in workdir(). A run that writes more than
// 256 MiB is killed (128 + SIGXFSZ): a broken interpreter must not fill the
// disk. Under wine, a run that wine itself failed is run once more, and
// that is said on standard error and noted for tests/under to list.
runresult runinterpreter(const std::vector<std::string> &args,
                         const runoptions &options = {});

// Writes text to prog.bf in workdir() and runs it.
runresult runprogram(const std::string &text, const runoptions &options = {});
