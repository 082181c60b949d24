// Random programs through the interpreter and through a plain model of the
// language, compared byte for byte. A mismatch prints its seed and the
// smallest program found that still shows it.

#include "run.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The model: a bracket table, one switch, and a step budget so that
// programs which never end can be left out.
struct modelrun {
  std::string out;
  std::string err;
  int status = 0;
  bool finished = true;
};

// The error line for the command at file offset at, named as
// prog.bf:LINE:COLUMN with columns counting the file's bytes.
std::string errorat(const std::string &file, size_t at,
                    const std::string &message) {
  size_t line = 1, linestart = 0;
  for (size_t i = 0; i < at; i++)
    if (file[i] == '\n') {
      line++;
      linestart = i + 1;
    }
  return "interpreter: prog.bf:" + std::to_string(line) + ":" +
         std::to_string(at - linestart + 1) + ": " + message + "\n";
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

modelrun model(const std::string &file, const std::string &input, long budget) {
  modelrun r;
  std::string text;
  std::vector<size_t> infile;
  for (size_t i = 0; i < file.size(); i++)
    if (file[i] != 0) {
      text += file[i];
      infile.push_back(i);
    }

  std::vector<long> match(text.size(), -1);
  std::vector<long> open;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '[') {
      open.push_back(long(i));
    } else if (text[i] == ']' && !open.empty()) {
      match[i] = open.back();
      match[size_t(open.back())] = long(i);
      open.pop_back();
    }
  }
  if (!open.empty()) {
    r.status = 1;
    r.err = errorat(file, infile[size_t(open.front())], "unmatched [");
    return r;
  }

  std::vector<char> in(262144, 0);
  if (text.find(',') != std::string::npos) {
    r.out = "Input: ";
    size_t i = 0;
    while (i < input.size() && blank(input[i]))
      i++;
    size_t n = 0;
    for (; i < input.size() && !blank(input[i]); i++) {
      if (n == in.size() - 1) {
        r.status = 1;
        return r;
      }
      in[n++] = input[i];
    }
  }

  std::vector<unsigned char> tape(32768, 0);
  size_t cur = 0, inpos = 0;
  for (size_t pc = 0; pc < text.size(); pc++) {
    if (--budget < 0) {
      r.finished = false;
      return r;
    }
    switch (text[pc]) {
    case '+':
      tape[cur]++;
      break;
    case '-':
      tape[cur]--;
      break;
    case '>':
      if (cur == tape.size() - 1) {
        r.status = 1;
        r.err = errorat(file, infile[pc],
                        "tape head moved past the last cell (32767)");
        return r;
      }
      cur++;
      break;
    case '<':
      if (cur == 0) {
        r.status = 1;
        r.err = errorat(file, infile[pc],
                        "tape head moved before the first cell (0)");
        return r;
      }
      cur--;
      break;
    case '.':
      if (tape[cur] != 0)
        r.out += char(tape[cur]);
      break;
    case ',':
      tape[cur] = inpos < in.size() ? (unsigned char)in[inpos++] : 0;
      break;
    case '[':
      if (tape[cur] == 0)
        pc = size_t(match[pc]);
      break;
    case ']':
      if (tape[cur] != 0 && match[pc] >= 0)
        pc = size_t(match[pc]);
      break;
    }
  }
  return r;
}

using rng = std::mt19937_64;

size_t below(rng &g, size_t n) { return size_t(g() % n); }

// A remark: mostly one byte; now and then a run of up to 130, of bytes
// next to the commands' values and far from them.
std::string comment(rng &g) {
  if (below(g, 8) == 0) {
    const std::string bytes = "abc xyz#!:;/=?0Z\\^\n\t\x80\xff)*";
    std::string run(1 + below(g, 130), ' ');
    for (char &c : run)
      c = bytes[below(g, bytes.size())];
    return run;
  }
  switch (below(g, 7)) {
  case 0:
    return "\r\n";
  case 6:
    // A line end and an indent, of blanks or tabs.
    return "\n" + std::string(1 + below(g, 20), below(g, 3) == 0 ? '\t' : ' ');
  case 1:
    return "\n";
  case 2:
    return std::string(1, char(128 + below(g, 128)));
  case 3:
    return std::string(1, '\0');
  default:
    return std::string(1, "abc xyz#!:;"[below(g, 11)]);
  }
}

void block(rng &g, int depth, std::string &out) {
  size_t items = below(g, 12);
  for (size_t i = 0; i < items; i++) {
    size_t pick = below(g, 100);
    if (pick < 55) {
      out += "+++--<>>.,"[below(g, 10)];
    } else if (pick < 70) {
      out += comment(g);
    } else if (pick < 90 && depth < 4) {
      out += below(g, 3) == 0 ? "-[" : "[";
      block(g, depth + 1, out);
      out += "]";
    } else if (pick < 93 && depth == 0) {
      out += "]";
    }
  }
}

std::string word(rng &g) {
  std::string w;
  if (below(g, 4) == 0)
    w += " \t\r\n"[below(g, 4)];
  size_t n = below(g, 9);
  for (size_t i = 0; i < n; i++)
    w +=
        below(g, 8) == 0 ? char(128 + below(g, 128)) : char('a' + below(g, 26));
  if (below(g, 4) == 0)
    w += " more words";
  return w;
}

// a * b * m letters, just past the output buffer.
std::string bigoutput(rng &g) {
  size_t a = 200 + below(g, 50), b = 200 + below(g, 50);
  size_t m = 262144 / (a * b) + 1 + below(g, 2);
  return std::string(72, '+') + ">" + std::string(a, '+') + "[>" +
         std::string(b, '+') + "[<<" + std::string(m, '.') + ">>-]<-]";
}

struct generated {
  std::string program, input;
};

// Loop bodies whose brackets fall at every offset of a scan block and
// across block ends: comment runs of random length between nested loops,
// so the matching "]" lands anywhere, the last byte of a block included.
std::string blockedges(rng &g) {
  std::string p = "+";
  size_t depth = 1 + below(g, 6);
  for (size_t d = 0; d < depth; d++)
    p += std::string(below(g, 40), 'x') + (below(g, 2) ? "[" : "[-");
  p += std::string(below(g, 40), 'y') + "->+<";
  for (size_t d = 0; d < depth; d++)
    p += std::string(below(g, 40), 'z') + "]";
  return p + ">.";
}

// Nests deeper than a byte can count, with brackets side by side or up to
// two blocks apart: the depth changes by more than a lane of the block scan
// holds, over one block and over many.
std::string deepstride(rng &g) {
  bool dense = below(g, 2) == 0;
  size_t depth = dense ? 2000 + below(g, 4000) : 130 + below(g, 500);
  size_t stride = dense ? 1 : 2 + below(g, 31);
  std::string pad(stride - 1, ' ');
  std::string p = "+";
  for (size_t d = 0; d < depth; d++)
    p += "[" + pad;
  p += "-";
  for (size_t d = 0; d < depth; d++)
    p += pad + "]";
  return p + "+.";
}

// A loop that runs once, with a small loop on the next cell inside; the
// head is back on the loop's cell after it.
std::string smallloop(rng &g) {
  std::string p = ">";
  p.append(1 + below(g, 7), '+');
  p += "[-";
  p.append(below(g, 20), 'w');
  p += "]<";
  return p;
}

// A body that ends where the arena's first chunk does: its copy fills the
// chunk to the last byte, so the loops inside it and the siblings after
// them start a new chunk, back to back there. Now and then the head leaves
// the tape in the last command of a body or in the first byte after a
// loop's "]", so that the error must find its place through the copies.
std::string chunkedge(rng &g) {
  // The first chunk holds 64 KiB: a header of 16 bytes and the body's
  // copy, written a block of 16 at a time.
  size_t length = 65504 + below(g, 16);
  if (below(g, 4) == 0)
    length += below(g, 40) - 20;
  std::string body = "-";
  while (body.size() + 40 < length) {
    if (below(g, 3) == 0)
      body += smallloop(g);
    else
      body += std::string(1 + below(g, 60), ' ');
  }
  switch (below(g, 4)) {
  case 0:
    body += smallloop(g) + "<";
    break;
  case 1:
    body += ">+[-<]";
    break;
  }
  body += std::string(length - std::min(length, body.size()), 'x');
  return "+[" + body + "]+.";
}

// Two nested copies that end near the last byte of the arena's first
// chunk: 64 KiB for copies and a few spare bytes past them, read only by
// the scans. The inner loop holds a small loop, which must go to a new
// chunk when the copies leave no room for it.
std::string sparebytes(rng &g) {
  size_t a = below(g, 3000);
  // The two copies: 16 + (a + b + 5) + 1 and 16 + (b + 3) + 1 bytes.
  size_t total = 65536 - 24 + below(g, 64);
  size_t b = (total - a - 42) / 2;
  return "+[" + std::string(a, 'x') + "[" + std::string(b, 'x') + "[-]]]+.";
}

// A nest of loops that each run a few times, padded so that the copies of
// the running ones end near the arena's first chunk's end: loops inside
// them go to the next chunk, come back and go again at every turn.
std::string edgenest(rng &g) {
  // Or a copy that ends at the second chunk's end, which is left for a
  // third and, once all its loops ended, taken again.
  if (below(g, 3) == 0)
    return "+++[" + std::string(65460 + below(g, 40), 'x') + ">+++[" +
           std::string(130990 + below(g, 70), 'y') + ">+[-]<>>+.<<-]<-]+.";
  size_t depth = 2 + below(g, 3);
  std::vector<size_t> pads(depth);
  for (size_t i = 1; i < depth; i++)
    pads[i] = below(g, 200);
  std::string inner = smallloop(g) + ">>+.<<";
  if (below(g, 2) == 0)
    inner += ">+[>+[-]<-]<";
  inner += "-";
  // Level i's body holds every pad from i on, and each running copy takes
  // a header of 16 bytes and its "]".
  auto level = [&](size_t i, const std::string &rest) {
    return std::string(pads[i], 'x') + ">" + std::string(2 + below(g, 2), '+') +
           "[" + rest + "]<-";
  };
  size_t fixed = 0;
  for (size_t i = 0; i < depth; i++)
    fixed += 17 + (depth - i) * 8 + inner.size();
  size_t weighted = 0;
  for (size_t i = 1; i < depth; i++)
    weighted += (i + 1) * pads[i];
  size_t target = 65536 - 100 + below(g, 200);
  pads[0] = target > fixed + weighted ? target - fixed - weighted : 0;
  std::string body = inner;
  for (size_t i = depth - 1; i > 0; i--)
    body = level(i, body);
  return "++[" + std::string(pads[0], 'x') + body + "]+.";
}

// A nest whose innermost body, or the text right after one of its loops,
// moves the head off the tape: errors at a body's last command and in the
// first byte after a "]", at every offset of a scan block.
std::string edgeerrors(rng &g) {
  size_t depth = 1 + below(g, 5);
  size_t errorlevel = below(g, depth + 1);
  std::string p = "+";
  for (size_t d = 0; d < depth; d++)
    p += std::string(below(g, 40), 'x') + "[";
  p += std::string(below(g, 40), 'y') + "-";
  if (errorlevel == depth)
    p += "<";
  for (size_t d = depth; d-- > 0;) {
    p += std::string(below(g, 40), 'z') + "]";
    if (errorlevel == d)
      p += "<";
  }
  return p + ".";
}

generated generate(uint64_t seed) {
  rng g(seed);
  generated c;
  size_t kind = below(g, 100);
  if (kind < 3) {
    c.program = bigoutput(g);
  } else if (kind < 6) {
    c.program = "+[>+]";
  } else if (kind < 16) {
    c.program = blockedges(g);
  } else if (kind < 19) {
    c.program = deepstride(g);
  } else if (kind < 21) {
    c.program = chunkedge(g);
  } else if (kind < 27) {
    c.program = edgeerrors(g);
  } else if (kind < 29) {
    c.program = sparebytes(g);
  } else if (kind < 31) {
    c.program = edgenest(g);
  } else {
    block(g, 0, c.program);
    // Now and then a stray "[": the program must be refused.
    if (kind < 33)
      c.program.insert(c.program.begin() + long(below(g, c.program.size() + 1)),
                       '[');
  }
  c.input = word(g);
  return c;
}

constexpr long budget = 5'000'000;

// The model finished within its budget, so the interpreter has no reason
// to take more than a moment; under an emulator or wine on a busy machine,
// starting it alone may take seconds.
runresult runcase(const generated &c) {
  return runprogram(
      c.program, {.input = c.input, .seconds = otherinterpreter() ? 60u : 5u});
}

bool same(const runresult &r, const modelrun &m) {
  return r.out == m.out && r.status == m.status && r.err == m.err;
}

bool differs(const generated &c, const modelrun &m) {
  return !same(runcase(c), m);
}

// Drops ever smaller pieces of the program while the difference stays.
std::string shrink(generated c) {
  for (size_t piece = c.program.size() / 2; piece >= 1; piece /= 2) {
    for (size_t at = 0; at + piece <= c.program.size();) {
      generated smaller = c;
      smaller.program.erase(at, piece);
      modelrun m = model(smaller.program, smaller.input, budget);
      if (m.finished && differs(smaller, m))
        c = smaller;
      else
        at += piece;
    }
  }
  return c.program;
}

std::string printable(const std::string &s) {
  std::string r;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      r += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
    }
  }
  return r;
}

// What differs between the interpreter's run and the model's: exit status,
// standard error, output, each as got and expected.
std::string difference(const runresult &r, const modelrun &m) {
  std::string d;
  if (r.status != m.status)
    d += "exit status " + std::to_string(r.status) + ", expected " +
         std::to_string(m.status) + "\n";
  if (r.err != m.err)
    d += "standard error \"" + printable(r.err) + "\", expected \"" +
         printable(m.err) + "\"\n";
  if (r.out != m.out) {
    size_t at = 0;
    while (at < r.out.size() && at < m.out.size() && r.out[at] == m.out[at])
      at++;
    auto from = [&](const std::string &s) {
      return printable(s.substr(at, 40)) + (s.size() > at + 40 ? "..." : "");
    };
    d += "output of " + std::to_string(r.out.size()) + " bytes, expected " +
         std::to_string(m.out.size()) + "; from byte " + std::to_string(at) +
         " it is \"" + from(r.out) + "\", expected \"" + from(m.out) + "\"\n";
  }
  return d;
}

class differential : public testing::TestWithParam<int> {};

// Each shard compares its own run of seeds; BFDIFF_COUNT sets how many.
// BFDIFF_SEED runs the one seed given, in the first shard.
TEST_P(differential, matches_the_model) {
  const char *count = std::getenv("BFDIFF_COUNT");
  const char *only = std::getenv("BFDIFF_SEED");
  uint64_t n = 1000;
  if (count != nullptr) {
    char *end = nullptr;
    n = std::strtoull(count, &end, 10);
    if (!std::isdigit(static_cast<unsigned char>(*count)) || *end != 0 ||
        n == 0)
      GTEST_FAIL() << "BFDIFF_COUNT=" << count
                   << ": must be a whole number, 1 or more";
  }
  uint64_t first = uint64_t(GetParam()) * 1'000'000'007ULL;
  if (only != nullptr) {
    if (GetParam() != 0)
      GTEST_SKIP() << "BFDIFF_SEED runs in the first shard only";
    first = std::strtoull(only, nullptr, 10);
    n = 1;
  }
  uint64_t compared = 0;
  for (uint64_t seed = first; seed < first + n; seed++) {
    generated c = generate(seed);
    modelrun m = model(c.program, c.input, budget);
    if (!m.finished)
      continue;
    compared++;
    runresult r = runcase(c);
    if (!same(r, m)) {
      std::string seen = difference(r, m);
      generated small = c;
      small.program = shrink(c);
      ADD_FAILURE() << "seed " << seed
                    << " (run it alone with BFDIFF_SEED=" << seed << "):\n"
                    << seen << "shrunk, input \"" << printable(small.input)
                    << "\" program \"" << printable(small.program) << "\"";
      return;
    }
  }
  std::printf("compared %llu programs\n", (unsigned long long)compared);
  if (only == nullptr) {
    EXPECT_GT(compared, n / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(shards, differential, testing::Range(0, 4));

} // namespace
