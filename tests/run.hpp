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
const char *interpreterpath();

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
  unsigned long stacklimit = 0;   // RLIMIT_STACK in bytes, when not 0
  unsigned long addresslimit = 0; // RLIMIT_AS in bytes, when not 0
};

// Runs the interpreter with args in workdir(). A run that writes more than
// 256 MiB is killed (128 + SIGXFSZ): a broken interpreter must not fill the
// disk.
runresult runinterpreter(const std::vector<std::string> &args,
                         const runoptions &options = {});

// Writes text to prog.bf in workdir() and runs it.
runresult runprogram(const std::string &text, const runoptions &options = {});
