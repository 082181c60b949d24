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

// A fresh directory for this test process; runs start in it.
std::string workdir();

void writefile(const std::string &path, const std::string &content);

// Runs the interpreter with args in workdir(); standard input is a file
// holding input; standard output goes to stdoutpath when one is given. A run
// still going after seconds is killed (status 128 + SIGALRM).
runresult runinterpreter(const std::vector<std::string> &args,
                         const std::string &input = "",
                         const std::string &stdoutpath = "",
                         unsigned seconds = 120);

// Writes text to prog.bf in workdir() and runs it.
runresult runprogram(const std::string &text, const std::string &input = "",
                     unsigned seconds = 120);
