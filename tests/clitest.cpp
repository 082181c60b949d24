// The interpreter seen from its command line: program files in, exact
// bytes, exit status and error line out.

#include "run.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string repeat(const std::string &s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++)
    r += s;
  return r;
}

// Prints the letter x a * b * c times, then extra more times.
std::string printx(int a, int b, int c, int extra) {
  return repeat("+", 'x') + ">" + repeat("+", a) + "[>" + repeat("+", b) +
         "[>" + repeat("+", c) + "[<<<.>>>-]<-]<-]<" + repeat(".", extra);
}

// Loops nested depth deep that all run once; each level adds one to cell 1.
std::string runningnest(size_t depth) {
  return "+" + repeat("[->+<+", depth) + "-" + repeat("]", depth) + ">.";
}

// Reads fd to its end and closes it.
std::string drain(int fd) {
  std::string s;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    s.append(buf, size_t(n));
  close(fd);
  return s;
}

struct clicase {
  std::string name;
  std::string program;
  std::string input;
  std::string out;
  int status;
  std::string err;
};

void PrintTo(const clicase &c, std::ostream *os) { *os << c.name; }

const std::string bigword(262143, 'a');

const std::vector<clicase> cases = {
    // Simple commands and cells.
    {"empty_file", "", "", "", 0, ""},
    {"sixty_five_plus_is_A", repeat("+", 65) + ".", "", "A", 0, ""},
    {"three_plus", "+++.", "", "\x03", 0, ""},
    {"minus_wraps_to_255", "-.", "", "\xff", 0, ""},
    {"plus_wraps_to_0", "-+.+.", "", "\x01", 0, ""},
    {"plus_256_times_wraps", repeat("+", 257) + ".", "", "\x01", 0, ""},
    {"dot_on_zero_prints_nothing", ".", "", "", 0, ""},
    {"head_moves", ">>+<.>.", "", "\x01", 0, ""},
    {"cells_are_separate", "+>++>+++.<.<.", "", "\x03\x02\x01", 0, ""},
    {"stray_close_ignored", "]+.", "", "\x01", 0, ""},
    {"stray_close_after_loop", "+[-]]+.", "", "\x01", 0, ""},
    {"letters_are_comments", "a+b+.c", "", "\x02", 0, ""},
    {"zero_byte_dropped", "+\0+\0\0.+."s, "", "\x02\x03", 0, ""},
    {"crlf_and_high_bytes", "+\r\n+\x80\xff\r.\n", "", "\x02", 0, ""},

    // Loops.
    {"skipped_loop", "[+]+.", "", "\x01", 0, ""},
    {"empty_loop_skipped", "[]+.", "", "\x01", 0, ""},
    {"nested_empty_skipped", "[[]]+.", "", "\x01", 0, ""},
    {"skipped_loop_with_inner_close", "[[+]+]+.", "", "\x01", 0, ""},
    {"loop_multiplies", "++[>+++<-]>.<.", "", "\x06", 0, ""},
    {"nested_loops", "++[>++[>+<-]<-]>>.<.<.", "", "\x04", 0, ""},
    {"clear_loop", "+++[-]+.", "", "\x01", 0, ""},
    {"loop_after_loop", "++[-]+++[->++<]>.", "", "\x06", 0, ""},
    {"hello_world",
     "++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]>>.>---.+++++++..+++."
     ">>.<-.<.+++.------.--------.>>+.>++.",
     "", "Hello World!\n", 0, ""},
    {"nest_10000_deep_all_run", runningnest(10000), "", "\x10", 0, ""},

    // The prompt and the input word.
    {"comma_reads_word", ",.,.,.", "ab", "Input: ab", 0, ""},
    {"read_until_terminator", ",[.,]", "abc", "Input: abc", 0, ""},
    {"word_ends_at_blank", ",[.,]", "hello world", "Input: hello", 0, ""},
    {"leading_white_space_skipped", ",[.,]", " \t\r\n\v\fabc\tdef",
     "Input: abc", 0, ""},
    {"no_input_stores_zero", "+++,+.", "", "Input: \x01", 0, ""},
    {"after_word_stores_zero", ",,+.", "a", "Input: \x01", 0, ""},
    {"comma_in_dead_loop_prompts", "[,]+.", "x", "Input: \x01", 0, ""},
    {"comma_after_last_command_prompts", "+.,", "", "Input: \x01", 0, ""},
    {"longest_word", ",[.,]", bigword, "Input: " + bigword, 0, ""},
    {"word_too_long", ",", bigword + "a", "Input: ", 1,
     "interpreter: input word is longer than 262143 bytes\n"},
    {"commas_past_the_buffer", repeat(",", 262146) + "+.", bigword,
     "Input: \x01", 0, ""},

    // Hostile files.
    {"million_stray_closes", repeat("]", 1000000) + "+.", "", "\x01", 0, ""},
    {"commas_far_past_a_short_word", repeat(",", 300000) + "+.", "ab",
     "Input: \x01", 0, ""},
    {"ten_mebibytes_out", printx(240, 219, 200, 0), "",
     std::string(240 * 219 * 200, 'x'), 0, ""},

    // Output larger than the output buffer.
    {"output_fills_buffer", printx(64, 64, 64, 0), "", std::string(262144, 'x'),
     0, ""},
    {"output_one_past_buffer", printx(64, 64, 64, 1), "",
     std::string(262145, 'x'), 0, ""},
    {"output_a_million", printx(100, 100, 100, 0), "",
     std::string(1000000, 'x'), 0, ""},

    // Unmatched brackets are refused before anything runs.
    {"unmatched_open", "+\n  [+,", "", "", 1,
     "interpreter: prog.bf:2:3: unmatched [\n"},
    {"unmatched_outer_open", "[[]", "", "", 1,
     "interpreter: prog.bf:1:1: unmatched [\n"},
    {"unmatched_after_stray", "[]][", "", "", 1,
     "interpreter: prog.bf:1:4: unmatched [\n"},
    {"unmatched_column_counts_zero_bytes", "\n\0\r\0["s, "", "", 1,
     "interpreter: prog.bf:2:4: unmatched [\n"},
    {"unmatched_after_many_zero_lines", repeat("\0\n"s, 200000) + "\0["s, "",
     "", 1, "interpreter: prog.bf:200001:2: unmatched [\n"},
    {"million_opens", repeat("[", 1000000), "", "", 1,
     "interpreter: prog.bf:1:1: unmatched [\n"},

    // Nesting limit.
    {"nest_too_deep", repeat("[", 20001) + repeat("]", 20001), "", "", 1,
     "interpreter: prog.bf:1:20001: loops nested more than 20000 deep\n"},
    {"nest_million_deep", repeat("[", 1000000) + repeat("]", 1000000), "", "",
     1, "interpreter: prog.bf:1:20001: loops nested more than 20000 deep\n"},
    {"nest_at_limit",
     "+" + repeat("[", 20000) + "-" + repeat("]", 20000) + "+.", "", "\x01", 0,
     ""},

    // The tape head stays on the tape.
    {"left_of_first_cell", repeat("+", 65) + ".\n  <", "", "A", 1,
     "interpreter: prog.bf:2:3: tape head moved before the first cell (0)\n"},
    {"left_inside_nested_loops", "+[\n>+[\n  <<]]", "", "", 1,
     "interpreter: prog.bf:3:4: tape head moved before the first cell (0)\n"},
    {"right_of_last_cell", "+[.>+]", "", std::string(32768, '\x01'), 1,
     "interpreter: prog.bf:1:4: tape head moved past the last cell (32767)\n"},
    {"last_cell_usable", repeat(">", 32767) + "+.", "", "\x01", 0, ""},
    {"error_column_counts_zero_bytes", "+\n\0\0<"s, "", "", 1,
     "interpreter: prog.bf:2:3: tape head moved before the first cell (0)\n"},
};

class programs : public testing::TestWithParam<clicase> {};

TEST_P(programs, run) {
  const clicase &c = GetParam();
  runresult r = runprogram(c.program, c.input);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out.size(), c.out.size());
  EXPECT_TRUE(r.out == c.out) << "stdout differs";
}

INSTANTIATE_TEST_SUITE_P(cli, programs, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// Every running loop holds a copy of its body; a megabyte of comments in a
// nest over a thousand deep needs more copies than there is room for.
TEST(limits, body_copies_past_the_arena) {
  size_t depth = 1100;
  std::string program = "+";
  program += repeat("[", depth) + "-";
  program += std::string(1 << 20, 'x') + repeat("]", depth);
  runresult r = runprogram(program);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::string tail = ": loop bodies alive at once need more than 1 GiB\n";
  EXPECT_EQ(r.err.rfind("interpreter: prog.bf:1:", 0), 0u) << r.err;
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

TEST(prompt, stdin_untouched_without_comma) {
  runresult r = runprogram("+.", "some input");
  EXPECT_EQ(r.out, "\x01");
  EXPECT_EQ(r.stdinconsumed, 0);
}

TEST(prompt, stdin_untouched_when_brackets_fail) {
  runresult r = runprogram(",[", "some input");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.stdinconsumed, 0);
}

// The prompt must be on the screen before the program waits for the word.
TEST(prompt, written_before_the_read) {
  std::string prog = workdir() + "/echo.bf";
  writefile(prog, ",[.,]");
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(INTERPRETER, INTERPRETER, prog.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  char buf[64];
  while (seen.size() < 7) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0)
      break;
    seen.append(buf, size_t(n));
  }
  EXPECT_EQ(seen, "Input: ");
  ASSERT_EQ(write(in[1], "hi there\n", 9), 9);
  close(in[1]);
  seen += drain(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(seen, "Input: hi");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(commandline, no_path_is_a_usage_error) {
  runresult r = runinterpreter({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "usage: interpreter FILE\n");
  EXPECT_EQ(r.out, "");
}

TEST(commandline, further_arguments_ignored) {
  writefile(workdir() + "/a.bf", repeat("+", 65) + ".");
  runresult r = runinterpreter({"a.bf", "b.bf", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "A");
}

TEST(commandline, unreadable_files) {
  struct {
    std::string path, err;
  } files[] = {
      {"missing.bf", "interpreter: missing.bf: No such file or directory\n"},
      {".", "interpreter: .: Is a directory\n"},
      {"/dev/zero",
       "interpreter: /dev/zero: program file is larger than 1 GiB\n"},
  };
  for (const auto &f : files) {
    runresult r = runinterpreter({f.path});
    EXPECT_EQ(r.status, 1) << f.path;
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(commandline, no_read_permission) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  std::string path = workdir() + "/secret.bf";
  writefile(path, "+.");
  chmod(path.c_str(), 0);
  runresult r = runinterpreter({"secret.bf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "interpreter: secret.bf: Permission denied\n");
}

TEST(commandline, fifo_as_program_file) {
  std::string path = workdir() + "/fifo.bf";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  pid_t writer = fork();
  if (writer == 0) {
    writefile(path, "++++++++[>++++++++<-]>+.");
    _exit(0);
  }
  runresult r = runinterpreter({"fifo.bf"});
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "A");
}

TEST(hostile, hundred_mebibytes_of_comments) {
  std::string line = "only words here and no commands at all\n";
  std::string text = repeat(line, (100 << 20) / line.size());
  writefile(workdir() + "/big.bf", text + "+.");
  runresult r = runinterpreter({"big.bf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\x01");
  EXPECT_EQ(r.err, "");
}

// Standard output is a pipe nobody reads any more. By default the run ends
// by SIGPIPE, as other tools do; with SIGPIPE ignored it is a write error.
TEST(output, pipe_closed_early) {
  writefile(workdir() + "/loud.bf", printx(100, 100, 10, 0));
  for (bool ignore : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    int errs[2];
    ASSERT_EQ(pipe(errs), 0);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(workdir().c_str()) != 0)
        _exit(126);
      signal(SIGPIPE, ignore ? SIG_IGN : SIG_DFL);
      dup2(fds[1], 1);
      dup2(errs[1], 2);
      close(errs[0]);
      execl(INTERPRETER, INTERPRETER, "loud.bf", nullptr);
      _exit(127);
    }
    close(fds[1]);
    close(errs[1]);
    std::string err = drain(errs[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (ignore) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
      EXPECT_EQ(err, "interpreter: standard output: Broken pipe\n");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE);
      EXPECT_EQ(err, "");
    }
  }
}

TEST(output, write_failure_is_an_error) {
  struct {
    std::string program, input;
  } runs[] = {{"+.", ""}, {",.", "a"}};
  for (const auto &run : runs) {
    writefile(workdir() + "/full.bf", run.program);
    runresult r = runinterpreter({"full.bf"}, run.input, "/dev/full");
    EXPECT_EQ(r.status, 1) << run.program;
    EXPECT_EQ(r.err, "interpreter: standard output: No space left on device\n");
  }
}

} // namespace
