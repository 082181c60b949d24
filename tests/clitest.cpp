// The interpreter seen from its command line: program files in, exact
// bytes, exit status and error line out.

#include "run.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
  std::string nest = "+";
  nest += repeat("[->+<+", depth) + "-" + repeat("]", depth) + ">.";
  return nest;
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
    // Nothing translates line ends or stops at a Ctrl-Z, on any system.
    {"line_feed_then_return", repeat("+", 10) + ".+++.", "", "\n\r", 0, ""},
    {"control_z_in_the_word", ",[.,]", "a\x1a\x1az", "Input: a\x1a\x1az", 0,
     ""},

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
  runresult r = runprogram(c.program, {.input = c.input});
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

// The same programs with a stack of 256 KiB: each still gives its result,
// or, if it nests deeper than that stack holds, the clean error; never a
// signal.
TEST_P(programs, run_on_a_small_stack) {
  const clicase &c = GetParam();
  runresult r =
      runprogram(c.program, {.input = c.input, .stacklimit = 256 << 10});
  if (r.err.find("the most that the 256 KiB stack holds") !=
      std::string::npos) {
    EXPECT_EQ(r.status, 1);
    return;
  }
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_TRUE(r.out == c.out) << "stdout differs";
}

bool endswith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The depth named by "loops nested more than N deep", or -1.
long depthnamed(const std::string &err) {
  size_t at = err.find("loops nested more than ");
  return at == std::string::npos ? -1 : std::atol(err.c_str() + at + 23);
}

// Under a small stack a nest a little less deep than the stack holds gives
// its result, and one a little deeper ends in the error that names the
// limit. Where the stack starts varies a little from run to run, and so
// does how many levels it holds.
TEST(limits, nesting_follows_the_stack) {
  for (unsigned long kib : {1024ul, 256ul}) {
    std::string holds = " deep, the most that the " + std::to_string(kib) +
                        " KiB stack holds\n";
    runoptions small{.stacklimit = kib << 10};
    runresult past = runprogram(runningnest(16000), small);
    EXPECT_EQ(past.status, 1) << kib;
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err.rfind("interpreter: prog.bf:1:", 0), 0u) << past.err;
    EXPECT_TRUE(endswith(past.err, holds)) << past.err;
    long most = depthnamed(past.err);
    ASSERT_GT(most, 100) << past.err;

    size_t below = size_t(most - most / 10);
    runresult fits = runprogram(runningnest(below), small);
    EXPECT_EQ(fits.status, 0)
        << kib << " KiB, " << below << " deep: " << fits.err;
    EXPECT_EQ(fits.out, std::string(1, char(below % 256)));

    runresult over = runprogram(runningnest(size_t(most + most / 10)), small);
    EXPECT_EQ(over.status, 1);
    EXPECT_TRUE(endswith(over.err, holds)) << over.err;
  }
}

// A nest as deep as the ceiling, two bytes a level, all of it running.
const std::string deepestnest =
    "+" + repeat("[", 20000) + "-" + repeat("]", 20000) + "+.";

// The usual 8 MiB stack holds the deepest nest allowed, and so does a limit
// larger than the address space below the stack, which must not be taken
// for a tiny one. An emulator cannot start under such a limit.
TEST(limits, deepest_nest_on_large_stacks) {
  std::vector<unsigned long> limits = {8ul << 20};
  const char *other = std::getenv("INTERPRETER_UNDER_TEST");
  if (other == nullptr || *other == 0)
    limits.push_back(1ul << 47);
  for (unsigned long limit : limits) {
    runresult r = runprogram(deepestnest, {.stacklimit = limit});
    EXPECT_EQ(r.status, 0) << limit << ": " << r.err;
    EXPECT_EQ(r.out, "\x01") << limit;
  }
}

TEST(limits, deepest_nest_on_a_one_mebibyte_stack) {
  runresult r = runprogram(deepestnest, {.stacklimit = 1 << 20});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("interpreter: prog.bf:1:", 0), 0u) << r.err;
  EXPECT_TRUE(
      endswith(r.err, " deep, the most that the 1024 KiB stack holds\n"))
      << r.err;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// An address-space limit says nothing about an emulator's or a sanitizer's
// own needs, so these run on the plain build only.
bool addresslimitsapply() {
  const char *other = std::getenv("INTERPRETER_UNDER_TEST");
  return !sanitized() && (other == nullptr || *other == 0);
}

// A program of 50 MB whose one loop nests 20 deep needs little more than
// its text, and runs in 400 MB of address space.
TEST(limits, big_program_in_little_address_space) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::string remark = "a remark of some length with no commands in it\n";
  std::string half = repeat(remark, 25'000'000 / remark.size());
  runresult r =
      runprogram(half + runningnest(20) + half, {.addresslimit = 400'000'000});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x14");
}

// A small loop inside a huge body gets a chunk of its own, not one twice
// the size of the huge one.
TEST(limits, small_loop_in_a_huge_body) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::string program = "+[>[-]<" + std::string(60'000'000, 'x') + "-]+.";
  runresult r = runprogram(program, {.addresslimit = 200'000'000});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x01");
}

// The largest program the loader takes can run a loop that spans it.
TEST(limits, loop_spanning_a_gibibyte_program) {
  std::string path = workdir() + "/gib.bf";
  {
    std::string text = "+[-" + std::string((1 << 30) - 6, ' ') + "]+.";
    writefile(path, text);
  }
  runresult r = runinterpreter({"gib.bf"});
  std::filesystem::remove(path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x01");
}

struct failurecase {
  std::string name;
  std::string program;
  runoptions options;
  std::string out;
  std::string err;
  bool needsaddresslimit = false;
};

void PrintTo(const failurecase &c, std::ostream *os) { *os << c.name; }

const std::vector<failurecase> failures = {
    {"stdin_closed",
     ",.",
     {.closedstdin = true},
     "Input: ",
     "interpreter: standard input: Bad file descriptor\n"},
    {"stdin_a_directory",
     ",.",
     {.stdinpath = "."},
     "Input: ",
     "interpreter: standard input: Is a directory\n"},
    {"output_fails_after_tape_error",
     "+.<",
     {.stdoutpath = "/dev/full"},
     "",
     "interpreter: prog.bf:1:3: tape head moved before the first cell (0)\n"
     "interpreter: standard output: No space left on device\n"},
    // What the program printed before memory ran out is still written.
    {"out_of_memory_in_a_run_keeps_output",
     "+++++++[>++++++++++<-]>-.>+[" + std::string(60 << 20, 'x') + "-]",
     {.addresslimit = 100 << 20},
     "E",
     "interpreter: out of memory\n",
     true},
    // A million separate runs of zero bytes fill the record of their places.
    {"out_of_memory_recording_zero_bytes",
     repeat("\0+"s, 1000000) + "<",
     {.addresslimit = 12 << 20},
     "",
     "interpreter: out of memory\n",
     true},
};

class failing : public testing::TestWithParam<failurecase> {};

TEST_P(failing, ends_in_one_line) {
  const failurecase &c = GetParam();
  if (c.needsaddresslimit && !addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  runresult r = runprogram(c.program, c.options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.err);
  if (c.options.stdoutpath.empty()) {
    EXPECT_EQ(r.out, c.out);
  }
}

INSTANTIATE_TEST_SUITE_P(errors, failing, testing::ValuesIn(failures),
                         [](const auto &info) { return info.param.name; });

// A file that says it is over 1 GiB is refused before any of it is read:
// in 64 MiB of address space there would be no room to read it.
TEST(limits, huge_file_refused_unread) {
  std::string path = workdir() + "/huge.bf";
  writefile(path, "+");
  std::filesystem::resize_file(path, (1ul << 30) + 1);
  runoptions options;
  if (addresslimitsapply())
    options.addresslimit = 64 << 20;
  runresult r = runinterpreter({"huge.bf"}, options);
  std::filesystem::remove(path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "interpreter: huge.bf: program file is larger than 1 GiB\n");
}

TEST(prompt, stdin_untouched_without_comma) {
  runresult r = runprogram("+.", {.input = "some input"});
  EXPECT_EQ(r.out, "\x01");
  EXPECT_EQ(r.stdinconsumed, 0);
}

TEST(prompt, stdin_untouched_when_brackets_fail) {
  runresult r = runprogram(",[", {.input = "some input"});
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
    alarm(60);
    execl(interpreterpath(), interpreterpath(), prog.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string seen;
  char buf[64];
  pollfd ready{out[0], POLLIN, 0};
  while (seen.size() < 7 && poll(&ready, 1, 10000) == 1) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0)
      break;
    seen.append(buf, size_t(n));
  }
  EXPECT_EQ(seen, "Input: ") << "no prompt while the program waits";
  ASSERT_EQ(write(in[1], "hi there\n", 9), 9);
  close(in[1]);
  seen += drain(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(seen, "Input: hi");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Each bundled example prints exactly what its .out file holds, given its
// .in file, if it has one, as standard input.
TEST(examples, print_their_out_files) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const auto &entry : fs::directory_iterator(EXAMPLES)) {
    if (entry.path().extension() != ".bf")
      continue;
    fs::path base = entry.path();
    base.replace_extension();
    std::string input = fs::exists(base.string() + ".in")
                            ? readfile(base.string() + ".in")
                            : "";
    runresult r = runinterpreter({entry.path().string()}, {.input = input});
    EXPECT_EQ(r.status, 0) << entry.path();
    EXPECT_EQ(r.err, "") << entry.path();
    EXPECT_EQ(r.out, readfile(base.string() + ".out")) << entry.path();
    seen++;
  }
  EXPECT_GE(seen, 2);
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

struct unreadable {
  std::string name, path, err;
};

void PrintTo(const unreadable &c, std::ostream *os) { *os << c.name; }

const std::vector<unreadable> unreadables = {
    {"missing", "missing.bf",
     "interpreter: missing.bf: No such file or directory\n"},
    {"directory", ".", "interpreter: .: Is a directory\n"},
    {"endless_device", "/dev/zero",
     "interpreter: /dev/zero: program file is larger than 1 GiB\n"},
    // There are no options; whoever tries one learns that too.
    {"option", "--help",
     "interpreter: --help: No such file or directory\n"
     "usage: interpreter FILE\n"},
};

class unreadablefile : public testing::TestWithParam<unreadable> {};

TEST_P(unreadablefile, is_an_error) {
  const unreadable &f = GetParam();
  runresult r = runinterpreter({f.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, f.err);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(commandline, unreadablefile,
                         testing::ValuesIn(unreadables),
                         [](const auto &info) { return info.param.name; });

TEST(commandline, no_read_permission) {
  std::string path = workdir() + "/secret.bf";
  writefile(path, "+.");
  chmod(path.c_str(), 0);
  runresult r = runinterpreter({"secret.bf"}, {.unprivileged = true});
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

// Zero bytes are dropped as the file is read, so they take no memory,
// in a regular file of known length as in a pipe.
TEST(hostile, half_a_gibibyte_of_zero_bytes) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::string path = workdir() + "/zeros.bf";
  writefile(path, "+.");
  std::filesystem::resize_file(path, 512 << 20);
  runresult r = runinterpreter({"zeros.bf"}, {.addresslimit = 64 << 20});
  std::filesystem::remove(path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x01");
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
      execl(interpreterpath(), interpreterpath(), "loud.bf", nullptr);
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
    runresult r = runinterpreter(
        {"full.bf"}, {.input = run.input, .stdoutpath = "/dev/full"});
    EXPECT_EQ(r.status, 1) << run.program;
    EXPECT_EQ(r.err, "interpreter: standard output: No space left on device\n");
  }
}

} // namespace
