// The interpreter seen from its command line: program files in, exact
// bytes, exit status and error line out.

#include "run.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char **environ;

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
// Level k's "[" stands at column 6k - 4 of the line, after prefix; inner
// runs innermost, with the current cell 0.
std::string runningnest(size_t depth, const std::string &prefix = "",
                        const std::string &inner = "") {
  std::string nest = prefix + "+";
  nest += repeat("[->+<+", depth) + "-" + inner + repeat("]", depth) + ">.";
  return nest;
}

// A large environment: its strings lie at the top of the process's stack.
// A program is started with at most a quarter of its stack limit of them,
// and never less than 128 KiB.
const std::vector<std::string> bigvariable = {"BIG=" +
                                              std::string(100000, 'x')};

// An environment of n empty variables.
std::vector<std::string> variables(size_t n) {
  std::vector<std::string> environment(n);
  for (size_t i = 0; i < n; i++)
    environment[i].append("E").append(std::to_string(i)).append("=");
  return environment;
}

// Runs text from a file of its own name, which errors name, and removes the
// file after: the programs of the limits take up to a gigabyte, of disk and,
// until written, of the test's memory, which the run needs for itself.
runresult runbigfile(const std::string &name, std::string text,
                     const runoptions &options = {}) {
  std::string path = workdir() + "/" + name;
  writefile(path, text);
  std::string().swap(text);
  runresult r = runinterpreter({name}, options);
  std::filesystem::remove(path);
  return r;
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

// Nests as deep as the ceiling, two bytes a level: one that runs at every
// level, and one that never runs.
const clicase deepestnest = {"nest_20000_deep_all_run",
                             "+" + repeat("[", 20000) + "-" +
                                 repeat("]", 20000) + "+.",
                             "",
                             "\x01",
                             0,
                             ""};
const clicase deadnest = {"nest_20000_deep_never_run",
                          repeat("[", 20000) + repeat("]", 20000) + "+.",
                          "",
                          "\x01",
                          0,
                          ""};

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
    deepestnest,
    deadnest,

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
    // Past the word "," stores 0, whatever the cell held.
    {"comma_after_word_clears_cell", ",+,.", "a", "Input: ", 0, ""},
    {"comma_past_the_buffer_clears_cell", repeat(",", 262144) + "+,.", "",
     "Input: ", 0, ""},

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
    // A run of "." is appended at once, also across the buffer's end; on
    // a cell of 0 it is stepped over to the command after it.
    {"dot_runs_on_zero_and_not", "..-...+>..<.+[.>...+<-]", "",
     "\xff\xff\xff\x01", 0, ""},
    {"dot_run_past_buffer", "+" + repeat(".", 600000), "",
     std::string(600000, '\x01'), 0, ""},
    {"dot_run_across_buffer_end", printx(64, 64, 63, 5000), "",
     std::string(64 * 64 * 63 + 5000, 'x'), 0, ""},
    {"dot_run_fills_buffer", "+" + repeat(".", 262144) + "<", "",
     std::string(262144, '\x01'), 1,
     "interpreter: prog.bf:1:262146: tape head moved before the first cell "
     "(0)\n"},
    // Nothing the full buffer is next to is overwritten.
    {"input_after_output_past_buffer", printx(64, 64, 64, 1) + ",.", "abc",
     "Input: " + std::string(262145, 'x') + "a", 0, ""},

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
    // The last of the 1,048,577 runs of zeros is past the record, so the
    // column is one short.
    {"column_past_the_zero_run_record", repeat("\0 "s, 1048577) + "<", "", "",
     1,
     "interpreter: prog.bf:1:2097154: tape head moved before the first cell "
     "(0)\n"},

    // The first chunk of the arena holds 64 KiB of copies, each a 16-byte
    // header, the body and its "]", and spare bytes past them for the
    // scans. Copies taking those bytes would end the inner copy here in
    // them, and the scans read past the chunk.
    {"copies_leave_the_spare_bytes",
     "+[" + std::string(1486, 'x') + "[" + std::string(32012, 'x') + "[-]]]+.",
     "", "\x01", 0, ""},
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

// Whether a program of that name is on PATH.
bool onpath(const std::string &name) {
  const char *path = std::getenv("PATH");
  for (std::string rest = path ? path : ""; !rest.empty();) {
    std::string folder = rest.substr(0, rest.find(':'));
    rest.erase(0, std::min(rest.size(), folder.size() + 1));
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

bool sanitized();
bool addresslimitsapply();

// The scans read whole blocks past a copy's "]": what they read must be
// bytes the program set, or a memory checker takes the run for broken.
TEST_P(programs, run_under_memcheck) {
  if (sanitized() || otherinterpreter())
    GTEST_SKIP() << "memcheck runs the plain build";
  if (!onpath("valgrind"))
    GTEST_SKIP() << "valgrind is not installed";
  const clicase &c = GetParam();
  runresult r = runprogram(
      c.program,
      {.input = c.input,
       .seconds = 600,
       .under = {"valgrind", "-q", "--error-exitcode=99", "--tool=memcheck"}});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_TRUE(r.out == c.out) << "stdout differs";
}

INSTANTIATE_TEST_SUITE_P(cli, programs, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// Every running loop holds a copy of its body; a megabyte of comments in a
// nest over a thousand deep needs more copies than there is room for. The
// "[" refused is the first whose body, with those of the loops around it,
// comes to more than 1 GiB.
TEST(limits, body_copies_past_the_arena) {
  size_t depth = 1100;
  std::string program = "+";
  program += repeat("[", depth) + "-";
  program += std::string(1 << 20, 'x') + repeat("]", depth);
  uint64_t live = 0;
  size_t refused = 0;
  while (live <= (uint64_t(1) << 30)) {
    refused++;
    live += (1 << 20) + 1 + 2 * (depth - refused);
  }
  runresult r = runprogram(program);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "interpreter: prog.bf:1:" + std::to_string(refused + 1) +
                       ": loop bodies alive at once need more than 1 GiB\n");
}

// Exactly 1 GiB of bodies alive at once runs, one byte more is refused: two
// nested loops, the outer body holding the inner loop and pad more bytes.
TEST(limits, body_copies_at_the_limit) {
  size_t inner = (size_t(1) << 29) - 1;
  for (size_t pad : {0, 1}) {
    runresult r =
        runbigfile("half.bf", "+[[-" + std::string(inner - 1, ' ') + "]" +
                                  std::string(pad, ' ') + "]+.");
    if (pad == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "\x01");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "interpreter: half.bf:1:3: loop bodies alive at once "
                       "need more than 1 GiB\n");
    }
  }
}

// With the live bodies 10 bytes short of 1 GiB, no copy fits where the
// arena stands, and each of 255,000 arrivals at a "[" inside them takes the
// slow way. That way makes no new chunk each time, which would take memory
// without end, and time that grows with the chunks made. The bodies: the
// outer one is the inner one and its brackets, and the inner one holds the
// loop of 1,000 "+[-]" and spaces.
TEST(limits, arrivals_next_to_the_limit) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::string event = ">-[>" + repeat("+[-]", 1000) + "<-]<";
  size_t eventbody = 4003;
  size_t inner = ((size_t(1) << 30) - 12 - eventbody) / 2;
  // The text, two copies of half of it, and 20 MiB to spare.
  runresult r = runbigfile(
      "next.bf",
      "+[[-" + event + std::string(inner - 1 - event.size(), ' ') + "]]+.",
      {.addresslimit = 1560ul << 20});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x01");
}

// Two loops after each other inside 64 running levels that hold all but 64
// bytes of 1 GiB of bodies: the first loop's body is those 64 bytes, and
// the second's as many again, or one more, which is refused at its "[".
// Whether the first ran or not, or the second runs or not, no copy may use
// room left over from the copy before it to pass the limit uncounted.
struct edgeshape {
  std::string name;
  std::string first, second; // each loop up to its body's filler
};

void PrintTo(const edgeshape &c, std::ostream *os) { *os << c.name; }

// 64 running levels whose bodies, with the "[--]" inside the innermost,
// come to the limit to the byte: that loop is copied, and one byte more of
// remarks is refused at its "[", inside the innermost copy.
TEST(limits, limit_reached_at_a_loop_inside_a_copy) {
  for (size_t filler : {(size_t(1) << 24) - 134, (size_t(1) << 24) - 133}) {
    SCOPED_TRACE(std::to_string(filler) + " bytes of remarks");
    runresult r =
        runbigfile("inside.bf", repeat("+[-", 64) + std::string(filler, 'p') +
                                    "++[--]" + repeat("]", 64) + "+++.");
    if (filler % 2 == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "\x03");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "interpreter: inside.bf:1:" +
                           std::to_string(3 * 64 + filler + 3) +
                           ": loop bodies alive at once need more than 1 "
                           "GiB\n");
    }
  }
}

class bodyedge : public testing::TestWithParam<edgeshape> {};

TEST_P(bodyedge, holds_to_the_byte) {
  const edgeshape &shape = GetParam();
  // The body of a loop that starts with start, filled up to n bytes.
  auto loop = [](const std::string &start, size_t n, char fill) {
    size_t before = start.size() - start.find('[') - 1;
    return start + std::string(n - before, fill) + "]";
  };
  for (size_t secondbody : {64, 65}) {
    SCOPED_TRACE(std::to_string(secondbody) + " bytes in the second body");
    std::string first = loop(shape.first, 64, 'a');
    std::string inner = first + loop(shape.second, secondbody, 'b');
    // Level k of the 64 holds its "-", 4 (64 - k) bytes of the levels
    // inside it, the filler and the inner loops: 64 (1 + filler + inner)
    // + 8064 bytes in all.
    size_t filler = (size_t(1) << 24) - 128 - inner.size();
    runresult r =
        runbigfile("edge.bf", repeat("+[-", 64) + std::string(filler, 'p') +
                                  inner + repeat("]", 64) + "+++.");
    if (secondbody == 64) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "\x03");
    } else {
      size_t column =
          3 * 64 + filler + first.size() + shape.second.find('[') + 1;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "interpreter: edge.bf:1:" + std::to_string(column) +
                    ": loop bodies alive at once need more than 1 GiB\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    limits, bodyedge,
    testing::Values(edgeshape{"dead_then_running", "[", "+[-"},
                    edgeshape{"ran_then_running", "+[-", "+[-"},
                    edgeshape{"dead_then_dead", "[", "["}),
    [](const auto &info) { return info.param.name; });

// The loops run on a stack of the interpreter's own, sized for the
// program: the process's stack limit, however small, and an environment
// that takes most of it change nothing.
TEST_P(programs, run_under_small_stack_limits) {
  if (windowsinterpreter())
    GTEST_SKIP() << "a Windows program has no stack limit";
  const clicase &c = GetParam();
  std::vector<unsigned long> limits = {256 << 10};
  // An emulator needs more of the stack than that for itself.
  if (!otherinterpreter())
    limits.push_back(64 << 10);
  for (unsigned long limit : limits)
    for (const auto &environment : {std::vector<std::string>{}, bigvariable}) {
      if (limit < 256 << 10 && !environment.empty())
        continue;
      runresult r = runprogram(
          c.program,
          {.input = c.input, .stacklimit = limit, .environment = environment});
      std::string at = std::to_string(limit >> 10) + " KiB, " +
                       std::to_string(environment.size()) + " large variables";
      EXPECT_EQ(r.status, c.status) << at;
      EXPECT_EQ(r.err, c.err) << at;
      EXPECT_TRUE(r.out == c.out) << at << ": stdout differs";
    }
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

// The deepest nest allowed runs whatever the stack limit, the largest
// included, and with environments of many variables, which the system
// puts on the process's own stack.
TEST(limits, deepest_nest_whatever_the_stack_limit) {
  if (windowsinterpreter())
    GTEST_SKIP() << "a Windows program has no stack limit";
  struct {
    unsigned long limit;
    std::vector<std::string> environment;
  } runs[] = {
      {1 << 20, variables(12000)},
      {8 << 20, {}},
      {8 << 20, variables(40000)},
      {RLIM_INFINITY, variables(40000)},
  };
  for (const auto &run : runs) {
    std::string at = (run.limit == RLIM_INFINITY
                          ? std::string("unlimited")
                          : std::to_string(run.limit >> 10) + " KiB") +
                     ", " + std::to_string(run.environment.size()) +
                     " variables";
    for (const clicase *c : {&deepestnest, &deadnest}) {
      runresult r = runprogram(c->program, {.stacklimit = run.limit,
                                            .environment = run.environment});
      EXPECT_EQ(r.status, 0) << at << ", " << c->name << ": " << r.err;
      EXPECT_EQ(r.out, c->out) << at << ", " << c->name;
    }
  }
}

// Stack limits at every byte around page multiples, and in uneven steps
// out to a page either side, change nothing either.
class stackaround : public testing::TestWithParam<unsigned long> {};

TEST_P(stackaround, changes_nothing) {
  if (windowsinterpreter())
    GTEST_SKIP() << "a Windows program has no stack limit";
  if (otherinterpreter())
    GTEST_SKIP() << "an emulator's stack is its own";
  if (sanitized())
    GTEST_SKIP() << "the sanitizer's runtime cannot start under every stack "
                    "limit";
  unsigned long base = GetParam();
  // Deeper than the smaller limits hold at the process's own stack.
  std::string nest = "+" + repeat("[", 3000) + "-" + repeat("]", 3000) + "+.";
  std::vector<long> offsets;
  for (long d = -64; d <= 64; d++)
    offsets.push_back(d);
  for (long d : {65, 100, 255, 257, 511, 1000, 1023, 1500, 2047, 2049, 3000,
                 3333, 4000, 4095, 4096}) {
    offsets.push_back(d);
    offsets.push_back(-d);
  }
  for (long offset : offsets) {
    unsigned long limit = base + offset;
    runresult r = runprogram(nest, {.stacklimit = limit});
    std::string at = std::to_string(limit) + " bytes: " + r.err;
    EXPECT_EQ(r.status, 0) << at;
    EXPECT_EQ(r.out, "\x01") << at;
    EXPECT_EQ(r.err, "") << at;
  }
}

INSTANTIATE_TEST_SUITE_P(limits, stackaround,
                         testing::Values(64ul << 10, 256ul << 10, 1ul << 20,
                                         8ul << 20),
                         [](const auto &info) {
                           return std::to_string(info.param >> 10) + "KiB";
                         });

// An address-space limit says nothing about an emulator's or a sanitizer's
// own needs, so these run on the plain build only.
bool addresslimitsapply() { return !sanitized() && !otherinterpreter(); }

// What a run that an address-space limit cut short may say: that memory
// ran out, or, where the loops' stack had to be made smaller than the
// program's nest needs, that the stack is full.
bool outofroom(const std::string &err) {
  static const std::regex full("interpreter: prog\\.bf:1:[0-9]+: loops nested "
                               "more than [0-9]+ deep, the most that the "
                               "[0-9]+ KiB stack holds\n");
  return err == "interpreter: out of memory\n" || std::regex_match(err, full);
}

// Under an address-space limit, with many variables in the environment
// too, a nest ends in its output or in one error line after the output
// made before; never by a signal.
class environmentsize : public testing::TestWithParam<size_t> {};

TEST_P(environmentsize, nest_under_address_space_limits) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::vector<std::string> environment = variables(GetParam());
  std::string nest =
      repeat("+", 65) + "." + repeat("[", 1000) + "[\n-]" + repeat("]", 1000);
  // From the least that starts a program at all, past what the nest needs.
  auto starts = [&](unsigned long kib) {
    runresult r = runprogram(
        "+.", {.addresslimit = kib << 10, .environment = environment});
    return r.status == 0 && r.out == "\x01";
  };
  unsigned long low = 256, high = 64 << 10;
  while (high - low > 4) {
    unsigned long mid = (low + high) / 2;
    (starts(mid) ? high : low) = mid;
  }
  bool ran = false;
  for (unsigned long kib = high; kib <= high + 3000; kib += 4) {
    runresult r = runprogram(
        nest, {.addresslimit = kib << 10, .environment = environment});
    std::string at = std::to_string(kib) + " KiB: " + r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.out, "A") << at;
      EXPECT_EQ(r.err, "") << at;
      ran = true;
      continue;
    }
    EXPECT_EQ(r.status, 1) << at;
    EXPECT_TRUE(r.out == "A" || r.out.empty()) << at;
    EXPECT_TRUE(outofroom(r.err)) << at;
  }
  EXPECT_TRUE(ran) << "the nest never ran";
}

INSTANTIATE_TEST_SUITE_P(limits, environmentsize,
                         testing::Values(0, 12000, 40000),
                         [](const auto &info) {
                           return std::to_string(info.param) + "variables";
                         });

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
// the size of the huge one, nor the largest a chunk grows to: the text, the
// huge copy and little more. Its body is longer than the room a chunk
// keeps past a huge copy, so that it cannot go there.
TEST(limits, small_loop_in_a_huge_body) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  struct {
    size_t remark;
    unsigned long addresslimit;
  } runs[] = {{60'000'000, 200'000'000}, {8'000'000, 25'000ul << 10}};
  for (const auto &run : runs) {
    std::string program = "+[>+[-" + std::string(40, 'y') + "]<" +
                          std::string(run.remark, 'x') + "-]+.";
    runresult r = runprogram(program, {.addresslimit = run.addresslimit});
    EXPECT_EQ(r.status, 0) << run.remark << ": " << r.err;
    EXPECT_EQ(r.out, "\x01") << run.remark;
  }
}

// A huge body reached again and again, running or not, is copied again
// and again into the same memory: the text, the live copies and little
// more, however often it comes.
TEST(limits, huge_body_reached_often) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  std::string huge(17 << 20, 'x');
  std::string running = "[>+[-" + huge + "]<-]";
  std::string dead = "[>[" + huge + "]<-]";
  for (const std::string *loop : {&running, &dead})
    for (size_t arrivals : {2, 60}) {
      runresult r = runprogram(repeat("+", arrivals) + *loop + "+.",
                               {.addresslimit = 160 << 20});
      std::string at = std::to_string(arrivals) + " arrivals" +
                       (loop == &dead ? ", not running" : "") + ": " + r.err;
      EXPECT_EQ(r.status, 0) << at;
      EXPECT_EQ(r.out, "\x01") << at;
    }
}

// Output is collected 262,144 bytes at a time; a short run of "." is
// stored a word at a time, which may write past the run's end. Runs of
// every length up to 64, at the top level and inside a loop, end at every
// offset from 8 bytes before to 8 bytes past each end of the collection:
// a store past it is what the sanitizer build sees, and a byte of input
// read after each run is what the plain build sees, where such a store
// lands on the state next to the collection.
TEST(output, runs_that_end_near_the_collections_end) {
  constexpr size_t collected = 262144;
  // Cell 0 holds 1, for the filler, cell 1 holds 2, for the runs; cells 2
  // and 3 count.
  auto times = [](size_t k, size_t counter, const std::string &body) {
    std::string there = repeat(">", counter), back = repeat("<", counter);
    return there + repeat("+", k) + "[" + back + body + there + "-]" + back;
  };
  auto filler = [&](size_t n) {
    std::string dots = repeat(".", 64);
    size_t turns = n / 64;
    return times(turns / 255, 2, times(255, 3, dots)) +
           times(turns % 255, 2, dots) + repeat(".", n % 64);
  };
  for (bool inloop : {false, true}) {
    for (size_t firstlength = 1; firstlength <= 64; firstlength += 16) {
      std::string program = "+>++<";
      std::string expected, input;
      for (size_t length = firstlength; length < firstlength + 16; length++)
        for (long offset = -8; offset <= 8; offset++) {
          size_t edge = (expected.size() / collected + 2) * collected;
          size_t fill = size_t(long(edge) + offset) - length - expected.size();
          program += filler(fill);
          expected += std::string(fill, '\x01');
          std::string run = repeat(".", length);
          run.insert(0, 1, '>');
          run += '<';
          // Remarks keep the loop's "]" out of its body's first block.
          program += inloop ? times(1, 2, run + repeat("x", 40)) : run;
          expected += std::string(length, '\x02');
          // Cell 4 takes the next byte of input and prints it.
          input += char('a' + input.size() % 26);
          program += ">>>>,.<<<<";
          expected += input.back();
        }
      runresult r = runprogram(program, {.input = input});
      expected.insert(0, "Input: ");
      std::string at = std::string(inloop ? "in a loop" : "at the top") +
                       ", lengths from " + std::to_string(firstlength);
      EXPECT_EQ(r.status, 0) << at << ": " << r.err;
      EXPECT_TRUE(r.out == expected) << at << ": output differs";
    }
  }
}

// The program below with the run x before every command, "]" included,
// and at its end: at the top level and in the walks of loops with and
// without loops inside, each starting at every place of a block at the top
// level. Its output is that of the program without them.
static void checkruns(const std::string &x, const std::string &what) {
  const std::string base = "++[>+++[>++<-]>.<<-]>>.[-]<[-]<+[>+.<-]>[-]<";
  const std::string clean = "\x06\x0c\x0c\x01";
  std::string program, expected;
  // k bytes of padding shift where the runs start.
  for (size_t k = 0; k < 16; k++) {
    program += repeat("+", k) + "[-]";
    for (char c : base)
      program += x + c;
    expected += clean;
  }
  program += x;
  runresult r = runprogram(program);
  EXPECT_EQ(r.status, 0) << what << ": " << r.err;
  EXPECT_TRUE(r.out == expected) << what << ": output differs";
}

// Runs of remarks of every length from 1 to 130, of bytes next to the
// commands' own values, and bytes past 127.
TEST(walk, remark_runs_of_every_length) {
  checkruns("", "no remarks");
  // Bytes from "+" to "]", where the commands lie, and bytes all outside.
  const std::string near = "a \n*/\x80;=?Z\\^\xff\t~)0",
                    far = "a \n*\x80^\xff\t~)";
  for (size_t n = 1; n <= 130; n++)
    for (const std::string *remarks : {&near, &far}) {
      std::string x;
      for (size_t i = 0; i < n; i++)
        x += (*remarks)[(i + n) % remarks->size()];
      checkruns(x, "runs of " + std::to_string(n));
    }
}

// A line end and an indent of every length from 1 to 20, of blanks, of
// tabs and of both, as code is laid out.
TEST(walk, indents_of_every_length) {
  for (std::string lineend : {"\n", "\r\n"})
    for (std::string fill : {" ", "\t", " \t"})
      for (size_t n = 1; n <= 20; n++) {
        std::string x = lineend;
        for (size_t i = 0; i < n; i++)
          x += fill[i % fill.size()];
        checkruns(x, "indents of " + std::to_string(n));
      }
}

// Under any address-space limit a deep nest ends in its output or in one
// error line after the output made before, never by a signal: neither the
// copies nor the loops' stack may take address space that is not there. A
// nest that never runs needs no more stack than a loop that does not.
TEST(limits, deep_nests_under_address_space_limits) {
  if (!addresslimitsapply())
    GTEST_SKIP() << "address-space limits apply to the plain build only";
  struct {
    size_t depth;
    bool runs;
    unsigned long fromkib, tokib, stepkib;
  } sweeps[] = {{5000, true, 30'000, 40'000, 64},
                {2000, true, 6'000, 12'000, 64},
                {20000, false, 3'000, 6'000, 4}};
  for (const auto &sweep : sweeps) {
    std::string program = repeat("+", 65) + "." + (sweep.runs ? "" : ">") +
                          repeat("[", sweep.depth) + "-" +
                          repeat("]", sweep.depth) + "+.";
    for (unsigned long kib = sweep.fromkib; kib <= sweep.tokib;
         kib += sweep.stepkib) {
      runresult r = runprogram(program, {.addresslimit = kib << 10});
      std::string at = std::to_string(sweep.depth) + " deep in " +
                       std::to_string(kib) + " KiB: " + r.err;
      // Too little for the system to start the program at all.
      if (r.status == 127 && r.err.rfind("interpreter: ", 0) != 0)
        continue;
      if (r.status == 0) {
        EXPECT_EQ(r.out, "A\x01") << at;
        EXPECT_EQ(r.err, "") << at;
      } else {
        EXPECT_EQ(r.status, 1) << at;
        EXPECT_TRUE(r.out == "A" || r.out.empty()) << at;
        EXPECT_TRUE(outofroom(r.err)) << at;
      }
    }
  }
}

// The largest program the loader takes can run a loop that spans it.
TEST(limits, loop_spanning_a_gibibyte_program) {
  runresult r =
      runbigfile("gib.bf", "+[-" + std::string((1 << 30) - 6, ' ') + "]+.");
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
  bool posixreason = false; // Windows words the reason otherwise
};

void PrintTo(const failurecase &c, std::ostream *os) { *os << c.name; }

const std::vector<failurecase> failures = {
    {"stdin_closed",
     ",.",
     {.closedstdin = true},
     "Input: ",
     "interpreter: standard input: Bad file descriptor\n",
     false,
     true},
    {"stdin_a_directory",
     ",.",
     {.stdinpath = "."},
     "Input: ",
     "interpreter: standard input: Is a directory\n",
     false,
     true},
    // On one stream the output comes first, then the error line.
    {"output_then_error_on_one_stream",
     repeat("+", 65) + ".<",
     {.errtoout = true},
     "Ainterpreter: prog.bf:1:67: tape head moved before the first cell "
     "(0)\n",
     ""},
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
  if (c.posixreason && windowsinterpreter())
    GTEST_SKIP() << "Windows words this reason otherwise";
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
// in 64 MiB of address space there would be no room to read it. Its name
// is quoted as in every other message.
TEST(limits, huge_file_refused_unread) {
  struct {
    std::string name, shown;
  } files[] = {{"huge.bf", "huge.bf"}, {"huge\n.bf", "'huge'$'\\n''.bf'"}};
  for (const auto &file : files) {
    if (windowsinterpreter() && file.name != file.shown)
      continue; // Windows names hold no control characters
    std::string path = workdir() + "/" + file.name;
    writefile(path, "+");
    std::filesystem::resize_file(path, (1ul << 30) + 1);
    runoptions options;
    if (addresslimitsapply())
      options.addresslimit = 64 << 20;
    runresult r = runinterpreter({file.name}, options);
    std::filesystem::remove(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "interpreter: " + file.shown +
                         ": program file is larger than 1 GiB\n");
  }
}

TEST(prompt, stdin_untouched_without_comma) {
  runresult r = runprogram("+.", {.input = "some input"});
  EXPECT_EQ(r.out, "\x01");
  EXPECT_EQ(r.stdinconsumed, 0);
}

// What follows the word in a file is left there for the next reader.
TEST(prompt, rest_of_a_file_left_unread) {
  if (windowsinterpreter())
    GTEST_SKIP() << "Windows' C library keeps what it read ahead";
  std::string path = workdir() + "/words";
  writefile(path, "ab cd");
  runresult r = runprogram(",.", {.stdinpath = path});
  EXPECT_EQ(r.out, "Input: a");
  EXPECT_EQ(r.stdinconsumed, 2);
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
  const char *interpreter = interpreterpath();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    alarm(60);
    execl(interpreter, interpreter, prog.c_str(), nullptr);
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

// The place of an error in a file whose name holds a line end.
TEST(commandline, place_in_a_quoted_name) {
  if (windowsinterpreter())
    GTEST_SKIP() << "Windows names hold no control characters";
  writefile(workdir() + "/two\nlines.bf", "+[");
  runresult r = runinterpreter({"two\nlines.bf"});
  std::filesystem::remove(workdir() + "/two\nlines.bf");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "interpreter: 'two'$'\\n''lines.bf':1:2: unmatched [\n");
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
  bool posixonly = false; // Windows has no such file, or another reason
};

void PrintTo(const unreadable &c, std::ostream *os) { *os << c.name; }

const std::vector<unreadable> unreadables = {
    {"missing", "missing.bf",
     "interpreter: missing.bf: No such file or directory\n"},
    {"directory", ".", "interpreter: .: Is a directory\n", true},
    {"endless_device", "/dev/zero",
     "interpreter: /dev/zero: program file is larger than 1 GiB\n", true},
    // There are no options; whoever tries one learns that too.
    {"option", "--verbose",
     "interpreter: --verbose: No such file or directory\n"
     "usage: interpreter FILE\n"},
    {"help_misspelt", "-help",
     "interpreter: -help: No such file or directory\n"
     "usage: interpreter FILE\n"},
    // Only the whole word asks: what merely starts like it names a file.
    {"help_lengthened", "--helpme",
     "interpreter: --helpme: No such file or directory\n"
     "usage: interpreter FILE\n"},
    {"help_with_a_value", "--help=1",
     "interpreter: --help=1: No such file or directory\n"
     "usage: interpreter FILE\n"},
    {"version_plural", "--versions",
     "interpreter: --versions: No such file or directory\n"
     "usage: interpreter FILE\n"},
    // A name is quoted where it holds control characters, so that the
    // error stays one line and cannot drive the terminal.
    {"name_with_a_line_end", "a\nb.bf",
     "interpreter: 'a'$'\\n''b.bf': No such file or directory\n", true},
    {"name_with_escapes", "it's\x1b[31m\x7f\t.bf",
     "interpreter: 'it'\\''s'$'\\033''[31m'$'\\177\\t''.bf': No such file or "
     "directory\n",
     true},
    // A blank is no control character; \v and \f have escapes of their
    // own, \001 only the octal one; a name may end in a control character.
    // As GNU tools show them under a UTF-8 locale: a C1 control
    // character, which a terminal takes for the start of a sequence, and a
    // byte that is no UTF-8, each byte in octal; other letters as they are.
    {"name_with_c1_control",
     "\xc2\x9b"
     "31m.bf",
     "interpreter: ''$'\\302\\233''31m.bf': No such file or directory\n", true},
    {"name_not_utf8", "a\xff\xc3.bf",
     "interpreter: 'a'$'\\377\\303''.bf': No such file or directory\n", true},
    {"name_in_utf8", "caf\xc3\xa9.bf",
     "interpreter: caf\xc3\xa9.bf: No such file or directory\n", true},
    {"name_with_blank_and_escapes", "a b\001\v\f.bf\t",
     "interpreter: 'a b'$'\\001\\v\\f''.bf'$'\\t': No such file or directory\n",
     true},
};

class unreadablefile : public testing::TestWithParam<unreadable> {};

TEST_P(unreadablefile, is_an_error) {
  const unreadable &f = GetParam();
  if (f.posixonly && windowsinterpreter())
    GTEST_SKIP() << "Windows has no such file, or gives another reason";
  runresult r = runinterpreter({f.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, f.err);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(commandline, unreadablefile,
                         testing::ValuesIn(unreadables),
                         [](const auto &info) { return info.param.name; });

// --help and --version are answered on standard output when no file of
// that name is there; one that is there is run, however it is named.
TEST(commandline, help_and_version) {
  struct {
    std::vector<std::string> args;
    std::string out;
  } runs[] = {
      // Windows has no manual pages.
      {{"--help"},
       "usage: interpreter FILE\n"
       "Runs the Brainfuck program in FILE on a tape of 32768 byte cells.\n" +
           std::string(windowsinterpreter()
                           ? ""
                           : "The manual page, man interpreter, says more.\n")},
      {{"--version"}, "interpreter " VERSION "\n"},
      {{"--version", "a.bf"}, "interpreter " VERSION "\n"},
  };
  for (const auto &run : runs) {
    runresult r = runinterpreter(run.args);
    EXPECT_EQ(r.status, 0) << run.args[0];
    EXPECT_EQ(r.out, run.out);
    EXPECT_EQ(r.err, "");
  }
  writefile(workdir() + "/--help", "+++.");
  for (const char *name : {"--help", "./--help"}) {
    runresult r = runinterpreter({name});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, "\x03") << name;
  }
  std::filesystem::remove(workdir() + "/--help");
}

// Any name the system can hold opens, and an error names the file as it
// was typed. Wine takes the arguments in the locale's character set.
TEST(commandline, names_outside_ascii) {
  runoptions utf8{.environment = {"LC_ALL=C.UTF-8"}};
  for (std::string name : {"тест.bf", "测试.bf", "tëst.bf"}) {
    writefile(workdir() + "/" + name, "+++.");
    runresult r = runinterpreter({name}, utf8);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, "\x03") << name;
    std::filesystem::remove(workdir() + "/" + name);
  }
  runresult r = runinterpreter({"нет.bf"}, utf8);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("interpreter: нет.bf: ", 0), 0u) << r.err;
}

TEST(commandline, no_read_permission) {
  if (windowsinterpreter())
    GTEST_SKIP() << "wine's server opens files with its own rights";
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
// by SIGPIPE, as other tools do; with SIGPIPE ignored, and on Windows,
// which has none, it is a write error that says the pipe broke.
TEST(output, pipe_closed_early) {
  const char *interpreter = interpreterpath();
  writefile(workdir() + "/loud.bf", printx(100, 100, 10, 0));
  std::vector<bool> ignored = {false, true};
  if (windowsinterpreter())
    ignored = {true};
  for (bool ignore : ignored) {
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
      execl(interpreter, interpreter, "loud.bf", nullptr);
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
