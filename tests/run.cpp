#include "run.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
struct tempdir {
  std::string path = (fs::temp_directory_path() / "bftest.XXXXXX").string();
  tempdir() {
    // mkdtemp writes over the X's in path's own buffer, so path then names the directory it made.
    if (mkdtemp(path.data()) == nullptr)
      throw std::runtime_error("cannot make a work directory");
  }
  ~tempdir() { fs::remove_all(path); }
};
} // namespace

bool otherinterpreter() {
  // A variable set to an empty string counts as unset.
  const char *path = std::getenv("INTERPRETER_UNDER_TEST");
  return path != nullptr && *path != 0;
}

const char *interpreterpath() {
  if (!otherinterpreter())
    return INTERPRETER;
  const char *path = std::getenv("INTERPRETER_UNDER_TEST");
  // The child changes to the work directory before it starts the interpreter, so a relative path
  // would be looked up there.
  if (path[0] != '/')
    throw std::runtime_error(
        "INTERPRETER_UNDER_TEST must be an absolute path, not " +
        std::string(path));
  return path;
}

bool windowsinterpreter() {
  const char *os = std::getenv("INTERPRETER_UNDER_TEST_OS");
  return otherinterpreter() && os != nullptr && std::string(os) == "windows";
}

std::string workdir() {
  // Made on the first call and removed when the test process exits normally. A forked child leaves
  // through exec or _exit, which skip destructors, so it does not delete the directory.
  static tempdir dir;
  return dir.path;
}

void writefile(const std::string &path, const std::string &content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f)
    throw std::runtime_error("cannot write " + path);
}

std::string readfile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// For the child only: it ends the process on failure. Soft and hard limits get the same value.
static void setlimit(int resource, rlim_t value) {
  rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0)
    _exit(126);
}

static runresult runonce(const std::vector<std::string> &args,
                         const runoptions &options) {
  std::string dir = workdir();
  std::string inpath = options.stdinpath;
  if (inpath.empty()) {
    inpath = dir + "/stdin";
    writefile(inpath, options.input);
  }
  std::string outpath =
      options.stdoutpath.empty() ? dir + "/stdout" : options.stdoutpath;
  std::string errpath = dir + "/stderr";
  int in = open(inpath.c_str(), O_RDONLY);
  int out = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error("cannot open the run's files");

  const char *interpreter = interpreterpath();
  std::vector<char *> argv;
  for (const auto &word : options.under)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(const_cast<char *>(interpreter));
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // This process's environment with the run's settings in place of those of
  // the same names. Built here, whatever its size, in one pass: tens of
  // thousands of putenv calls would take seconds.
  std::set<std::string> named;
  for (const auto &setting : options.environment)
    named.insert(setting.substr(0, setting.find('=')));
  std::vector<char *> envp;
  for (char **e = environ; *e != nullptr; e++) {
    std::string name(*e, std::strcspn(*e, "="));
    if (named.count(name) == 0)
      envp.push_back(*e);
  }
  for (const auto &setting : options.environment)
    envp.push_back(const_cast<char *>(setting.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    dup2(in, 0);
    if (options.closedstdin)
      close(0);
    dup2(out, 1);
    dup2(options.errtoout ? out : err, 2);
    // Even root then obeys the permission bits of files and directories.
    if (options.unprivileged && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      _exit(126);
    setlimit(RLIMIT_FSIZE, 256 << 20);
    if (options.stacklimit != 0)
      setlimit(RLIMIT_STACK, options.stacklimit);
    if (options.addresslimit != 0)
      setlimit(RLIMIT_AS, options.addresslimit);
    alarm(options.seconds);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  runresult r;
  r.stdinconsumed = lseek(in, 0, SEEK_CUR);
  close(in);
  close(out);
  close(err);
  r.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (options.stdoutpath.empty())
    r.out = readfile(outpath);
  r.err = readfile(errpath);
  return r;
}

// wine's own failures, as when its server drops a connection under load,
// come as lines of wine's, which the program's own lines never start as, or,
// with wine's messages turned off, as a failed run that says nothing: the
// program never fails without a line of its own.
static bool winefailed(const runresult &r) {
  const std::string &err = r.err;
  if (r.status != 0 && err.empty())
    return true;
  // Looks at the start of each line only: in "a\nwine: b", at is 0, then 2, where it matches.
  for (size_t at = 0; at < err.size();) {
    if (err.compare(at, 4, "wine") == 0)
      return true;
    size_t end = err.find('\n', at);
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return false;
}

// Where the runs that wine failed are noted, for the run of the suite to
// list them: INTERPRETER_UNDER_TEST_RETRIES names the file.
static void noteretry(const runresult &r) {
  const testing::TestInfo *test =
      testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? "?"
                                     : std::string(test->test_suite_name()) +
                                           "." + test->name();
  std::string firstline = r.err.empty()
                              ? "exit status " + std::to_string(r.status)
                              : r.err.substr(0, r.err.find('\n'));
  std::fprintf(stderr, "wine failed a run of %s, run again: %s\n", name.c_str(),
               firstline.c_str());
  if (const char *path = std::getenv("INTERPRETER_UNDER_TEST_RETRIES")) {
    std::ofstream log(path, std::ios::app);
    log << name << ": " << firstline << "\n";
  }
}

runresult runinterpreter(const std::vector<std::string> &args,
                         const runoptions &options) {
  runresult r = runonce(args, options);
  // With standard error sent to the output, the program's lines are there.
  if (windowsinterpreter() && !options.errtoout && winefailed(r)) {
    // The second result stands, even if wine failed again.
    noteretry(r);
    r = runonce(args, options);
  }
  return r;
}

runresult runprogram(const std::string &text, const runoptions &options) {
  writefile(workdir() + "/prog.bf", text);
  return runinterpreter({"prog.bf"}, options);
}
