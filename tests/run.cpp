#include "run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
struct tempdir {
  std::string path = (fs::temp_directory_path() / "bftest.XXXXXX").string();
  tempdir() {
    if (mkdtemp(path.data()) == nullptr)
      throw std::runtime_error("cannot make a work directory");
  }
  ~tempdir() { fs::remove_all(path); }
};
} // namespace

std::string workdir() {
  static tempdir dir;
  return dir.path;
}

void writefile(const std::string &path, const std::string &content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f)
    throw std::runtime_error("cannot write " + path);
}

static std::string readfile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

runresult runinterpreter(const std::vector<std::string> &args,
                         const std::string &input,
                         const std::string &stdoutpath, unsigned seconds) {
  std::string dir = workdir();
  std::string inpath = dir + "/stdin";
  std::string outpath = stdoutpath.empty() ? dir + "/stdout" : stdoutpath;
  std::string errpath = dir + "/stderr";
  writefile(inpath, input);
  int in = open(inpath.c_str(), O_RDONLY);
  int out = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0)
    throw std::runtime_error("cannot open the run's files");

  std::vector<char *> argv{const_cast<char *>(INTERPRETER)};
  for (const auto &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    alarm(seconds);
    execv(INTERPRETER, argv.data());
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
  if (stdoutpath.empty())
    r.out = readfile(outpath);
  r.err = readfile(errpath);
  return r;
}

runresult runprogram(const std::string &text, const std::string &input,
                     unsigned seconds) {
  writefile(workdir() + "/prog.bf", text);
  return runinterpreter({"prog.bf"}, input, "", seconds);
}
