// The install and the uninstall target of this build, into folders whose
// names a careless script would take for patterns or split: uninstall
// removes what the install put in place and the folders it made, and never
// a file or folder that was there before or that the user put there since.

#include "run.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct commandresult {
  int status;
  std::string output; // standard output and standard error
};

// Runs a command in the folder cwd, with DESTDIR set to destdir, or unset
// when that is null.
commandresult command(const std::vector<std::string> &args, const fs::path &cwd,
                      const char *destdir = nullptr) {
  fs::path log = fs::path(workdir()) / "command.log";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0 ||
        freopen(log.c_str(), "w", stdout) == nullptr || dup2(1, 2) < 0)
      _exit(126);
    if (destdir != nullptr)
      setenv("DESTDIR", destdir, 1);
    else
      unsetenv("DESTDIR");
    std::vector<char *> argv;
    for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus),
          readfile(log)};
}

const fs::path build = BUILD_DIR;

commandresult install(const fs::path &prefix, const fs::path &cwd,
                      const char *destdir = nullptr) {
  return command({CMAKE_COMMAND, "--install", build, "--prefix", prefix}, cwd,
                 destdir);
}

commandresult uninstall(const fs::path &cwd, const char *destdir = nullptr) {
  return command({CMAKE_COMMAND, "--build", build, "--target", "uninstall"},
                 cwd, destdir);
}

// Everything under folder, as paths relative to it, sorted.
std::vector<std::string> tree(const fs::path &folder) {
  std::vector<std::string> paths;
  if (fs::exists(folder))
    for (const auto &entry : fs::recursive_directory_iterator(folder))
      paths.push_back(fs::relative(entry.path(), folder).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The uninstall's lists in the build folder are put back as they were,
// whatever the cases did to them.
struct keptlists {
  std::vector<std::pair<fs::path, std::string>> saved;
  keptlists() {
    for (const char *name : {"install_manifest.txt", "install_record.txt"})
      if (fs::exists(build / name))
        saved.push_back({build / name, readfile(build / name)});
  }
  ~keptlists() {
    fs::remove(build / "install_manifest.txt");
    fs::remove(build / "install_record.txt");
    for (const auto &[path, text] : saved)
      writefile(path, text);
  }
};

bool listskept() {
  return fs::exists(build / "install_manifest.txt") &&
         fs::exists(build / "install_record.txt");
}

// A refusal is one line of the script's own, and a failed target.
void expectrefused(const commandresult &r, const std::string &reason) {
  EXPECT_NE(r.status, 0) << r.output;
  size_t at = r.output.find("uninstall: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  std::string line = r.output.substr(at, r.output.find('\n', at) - at);
  EXPECT_NE(line.find(reason), std::string::npos) << line;
  EXPECT_EQ(r.output.find("uninstall: ", at + 1), std::string::npos)
      << r.output;
  EXPECT_TRUE(listskept());
}

const std::vector<std::string> installed = {
    "bin",
    "bin/interpreter",
    "share",
    "share/doc",
    "share/doc/interpreter",
    "share/doc/interpreter/README.md",
    "share/doc/interpreter/changelog.gz",
    "share/doc/interpreter/copyright",
    "share/doc/interpreter/examples",
    "share/doc/interpreter/examples/hello.bf",
    "share/doc/interpreter/examples/reverse.bf",
    "share/man",
    "share/man/man1",
    "share/man/man1/interpreter.1.gz",
};

class installtest : public testing::Test {
protected:
  void SetUp() override {
    if (otherinterpreter())
      GTEST_SKIP() << "the install is this build's";
    if (!fs::exists(build / "cmake_install.cmake"))
      GTEST_SKIP() << "this build has no install";
    top = fs::path(workdir()) / "install";
    fs::create_directories(top);
  }
  void TearDown() override { fs::remove_all(top); }
  keptlists lists;
  fs::path top;
};

// A folder of the user's under the prefix, and a file of the user's that
// the uninstall finds in a folder the install made: both stay, and the
// folders that hold them. Once the file is gone, the folders the install
// made go too, and never the folder above the prefix.
TEST_F(installtest, prefixes_of_any_name) {
  for (const char *name :
       {"app[1]", "app[", "a*b", "what?", "with space", "pr\xc3\xa9\x66ixe",
        "\xd1\x82\xd0\xb5\xd1\x81\xd1\x82"}) {
    SCOPED_TRACE(name);
    fs::path prefix = top / name;
    fs::create_directories(prefix / "share" / "man");
    commandresult r = install(prefix, top);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree(prefix), installed);
    writefile(prefix / "share/doc/interpreter/notes.txt", "mine");
    r = uninstall(top);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree(prefix),
              (std::vector<std::string>{
                  "share", "share/doc", "share/doc/interpreter",
                  "share/doc/interpreter/notes.txt", "share/man"}));
    fs::remove(prefix / "share/doc/interpreter/notes.txt");
    r = uninstall(top);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tree(prefix), (std::vector<std::string>{"share", "share/man"}));
    EXPECT_FALSE(fs::exists(build / "install_record.txt"));
  }
}

// Installed twice into the same place, it is removed at once.
TEST_F(installtest, twice) {
  fs::path prefix = top / "twice";
  ASSERT_EQ(install(prefix, top).status, 0);
  ASSERT_EQ(install(prefix, top).status, 0);
  commandresult r = uninstall(top);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(fs::exists(prefix));
  EXPECT_TRUE(fs::exists(top));
}

// A relative DESTDIR names a folder under the one the install ran in, from
// wherever the uninstall runs; an absolute one is that folder.
TEST_F(installtest, destdir_relative_and_absolute) {
  fs::path elsewhere = top / "elsewhere";
  fs::create_directories(elsewhere);
  for (const std::string &destdir :
       {std::string("stage"), (top / "stage").string()}) {
    SCOPED_TRACE(destdir);
    commandresult r = install("/opt/bf", top, destdir.c_str());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(top / "stage/opt/bf/bin/interpreter"));
    r = uninstall(elsewhere, destdir.c_str());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(top / "stage"));
    EXPECT_TRUE(fs::exists(elsewhere));
  }
}

// Another DESTDIR than the install's, or none, holds nothing of this
// install: nothing anywhere is removed, and the lists stay for the right one.
TEST_F(installtest, destdir_not_the_installs) {
  fs::path stage = top / "stage", other = top / "other";
  fs::create_directories(other / "opt/bf/share/man");
  ASSERT_EQ(install("/opt/bf", top, stage.c_str()).status, 0);
  std::vector<std::string> staged = tree(stage), before = tree(other);
  expectrefused(uninstall(top, other.c_str()), "DESTDIR");
  expectrefused(uninstall(top), "DESTDIR");
  EXPECT_EQ(tree(stage), staged);
  EXPECT_EQ(tree(other), before);
  EXPECT_EQ(uninstall(top, stage.c_str()).status, 0);
  EXPECT_FALSE(fs::exists(stage));
}

// Where none of the files is there any more, nothing is removed, not even
// the folders the install made, and the lists stay.
TEST_F(installtest, files_already_gone) {
  fs::path prefix = top / "gone";
  ASSERT_EQ(install(prefix, top).status, 0);
  for (const auto &path : installed)
    if (fs::is_regular_file(prefix / path))
      fs::remove(prefix / path);
  std::vector<std::string> folders = tree(prefix);
  expectrefused(uninstall(top), "none of the");
  EXPECT_EQ(tree(prefix), folders);
}

// An install that made the package, as cpack's does into its own folder,
// is removed with the package manager, never by this target.
TEST_F(installtest, package_build) {
  fs::path staging = build / "_CPack_Packages" / "installtest";
  if (fs::exists(staging))
    GTEST_SKIP() << "the build folder holds a staging folder of that name";
  ASSERT_EQ(install("/usr", top, staging.c_str()).status, 0);
  std::vector<std::string> staged = tree(staging);
  expectrefused(uninstall(top, staging.c_str()), "package manager");
  EXPECT_EQ(tree(staging), staged);
  fs::remove_all(staging);
  std::error_code ignored;
  fs::remove(build / "_CPack_Packages", ignored); // only if empty
}

} // namespace
