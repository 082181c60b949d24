// interpreter: runs a Brainfuck program file.
//
// The program text is walked directly. Each "[" scans for its "]", copies
// the body onto a stack of live bodies and runs that copy, recursively.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

constexpr int32_t cellcount = 32768;
constexpr uint32_t bfinsize = 262144;
constexpr uint32_t bfoutsize = 262144;

// Each level of nesting is one level of recursion: stay well inside the
// usual 8 MiB stack, sanitizer builds included.
constexpr uint32_t maxnesting = 20000;

// Body copies live in one arena, innermost on top, of at most this size.
constexpr uint64_t maxarena = uint64_t(1) << 30;

// Positions are 32-bit; this also stops endless files such as /dev/zero.
constexpr size_t maxprogram = size_t(1) << 30;

// Every text the walk runs on, the program and each body copy, is preceded
// by the offset of its first byte in the program text, so an error deep in
// a loop can still name its place in the file.
constexpr size_t originsize = sizeof(uint32_t);

// The bracket scans read a word at a time and may look up to a word past
// the end of a text; the program text and the arena keep that much spare.
constexpr size_t wordsize = sizeof(uint64_t);

static unsigned char cell[cellcount];
static int32_t cur;
static char bfin[bfinsize];
static uint32_t inpos;
static char bfout[bfoutsize];
static uint32_t outlen;

static std::unique_ptr<char[]> arena;
static char *arenatop;
static char *arenaend;

static const char *programpath;
static std::unique_ptr<char[]> programbuffer;
static const char *program;
static uint32_t programlen;

// Bytes of value 0 are dropped while loading. To give file columns in
// messages, each run of them is kept as (text position it stood before,
// zeros dropped up to and including it). Past the first million runs, a file
// that is more zeros than text, columns count only the bytes kept.
constexpr size_t maxzeroruns = size_t(1) << 20;
static std::vector<std::pair<uint32_t, uint32_t>> droppedzeros;

[[noreturn]] static void fail(const std::string &message) {
  std::fprintf(stderr, "interpreter: %s\n", message.c_str());
  std::exit(1);
}

// Uninitialised, so that pages the run never touches cost nothing.
static std::unique_ptr<char[]> allocate(uint64_t n) {
  char *p = n <= SIZE_MAX ? new (std::nothrow) char[size_t(n)] : nullptr;
  if (p == nullptr)
    fail("out of memory");
  return std::unique_ptr<char[]>(p);
}

static void writeout(const char *data, size_t n) {
  if ((n > 0 && std::fwrite(data, 1, n, stdout) != n) ||
      std::fflush(stdout) != 0)
    fail(std::string("standard output: ") + std::strerror(errno));
}

static std::string place(uint32_t textpos) {
  // Walk the text and the dropped zeros together: one pass however many
  // lines and zeros the file has.
  size_t run = 0;
  uint32_t zeros = 0;
  auto zerosbefore = [&](uint32_t i) {
    while (run < droppedzeros.size() && droppedzeros[run].first <= i)
      zeros = droppedzeros[run++].second;
    return uint64_t(zeros);
  };
  uint64_t line = 1;
  uint64_t linestart = 0;
  for (uint32_t i = 0; i < textpos; i++) {
    if (program[i] == '\n') {
      line++;
      linestart = i + zerosbefore(i) + 1;
    }
  }
  uint64_t column = textpos + zerosbefore(textpos) - linestart + 1;
  return std::string(programpath) + ":" + std::to_string(line) + ":" +
         std::to_string(column);
}

static uint32_t originof(const char *text) {
  uint32_t origin;
  std::memcpy(&origin, text - originsize, originsize);
  return origin;
}

// A run that stops on an error still writes what the program printed.
[[noreturn]] static void failat(const char *text, uint32_t position,
                                const char *message) {
  writeout(bfout, outlen);
  fail(place(originof(text) + position) + ": " + message);
}

static void flushbfout() {
  writeout(bfout, outlen);
  outlen = 0;
}

static uint32_t bfloop(const char *text, uint32_t position);

// Fuzzing builds only: a run still going after this many commands and loop
// tests ends as if the program had finished, so that endless loops are not
// taken for hangs.
static inline void fuzzstep() {
#ifdef FUZZBUDGET
  static uint64_t steps;
  if (++steps > FUZZBUDGET) {
    writeout(bfout, outlen);
    std::exit(0);
  }
#endif
}

// The simple commands stay inline in both walks; only "[" is a call.
static inline uint32_t bfhandle(const char *text, uint32_t position) {
  fuzzstep();
  switch (text[position]) {
  case '+':
    cell[cur]++;
    return 0;
  case '-':
    cell[cur]--;
    return 0;
  case '>':
    if (cur == cellcount - 1) [[unlikely]]
      failat(text, position, "tape head moved past the last cell (32767)");
    cur++;
    return 0;
  case '<':
    if (cur == 0) [[unlikely]]
      failat(text, position, "tape head moved before the first cell (0)");
    cur--;
    return 0;
  case '.':
    if (cell[cur] != 0) {
      if (outlen == bfoutsize) [[unlikely]]
        flushbfout();
      bfout[outlen++] = char(cell[cur]);
    }
    return 0;
  case ',':
    cell[cur] = inpos < bfinsize ? bfin[inpos++] : 0;
    return 0;
  case '[':
    return bfloop(text, position);
  default:
    return 0;
  }
}

static uint64_t loadword(const char *p) {
  uint64_t w;
  std::memcpy(&w, p, wordsize);
  return w;
}

// The scans want the first byte of the text in the lowest byte of a word.
static uint64_t textorder(uint64_t w) {
  if constexpr (std::endian::native == std::endian::big)
    return __builtin_bswap64(w);
  return w;
}

constexpr uint64_t ones = 0x0101010101010101;

// 0x80 in each byte of w that equals b, 0 in every other byte. No carry
// crosses a byte, so the result can be counted as well as searched.
static uint64_t bytesequal(uint64_t w, unsigned char b) {
  constexpr uint64_t low7 = ones * 0x7f;
  uint64_t x = w ^ (ones * b);
  return ~(((x & low7) + low7) | x | low7);
}

// The change of bracket depth over a word: opens minus closes. One
// multiply sums both masks at once, opens in the low four bits of the top
// byte and closes in the high four; a popcount would be a library call on
// the baseline instruction set.
static int32_t depthchange(uint64_t opens, uint64_t closes) {
  uint64_t sums = (((opens >> 7) + (closes >> 3)) * ones) >> 56;
  return int32_t(sums & 15) - int32_t(sums >> 4);
}

// Length of the body of the loop whose "[" stands just before body. The
// brackets were checked at load, so the "]" is there. With copying, each
// word scanned is also stored at copy, which must have room for the body
// and one word more.
template <bool copying> static uint32_t scanbody(const char *body, char *copy) {
  uint32_t depth = 0;
  for (uint32_t i = 0;; i += wordsize) {
    uint64_t raw = loadword(body + i);
    if constexpr (copying)
      std::memcpy(copy + i, &raw, wordsize);
    uint64_t w = textorder(raw);
    uint64_t opens = bytesequal(w, '[');
    uint64_t closes = bytesequal(w, ']');
    // Deeper than a word is long, this word cannot hold the match.
    if (depth >= wordsize) {
      depth += depthchange(opens, closes);
      continue;
    }
    // Take the brackets of this word in text order, lowest byte first.
    for (uint64_t both = opens | closes; both != 0; both &= both - 1) {
      uint64_t first = both & (~both + 1);
      if (closes & first) {
        if (depth == 0)
          return i + uint32_t(std::countr_zero(first)) / 8;
        depth--;
      } else {
        depth++;
      }
    }
  }
}

// Scans the body of the "[" at position and copies it to the top of the
// arena, under the offset of its first byte in the program text.
static char *pushbody(const char *text, uint32_t position, uint32_t &len) {
  const char *body = text + position + 1;
  char *copy = arenatop + originsize;
  // The running loop's copy is the top of the arena and ends at arenatop,
  // so the body cannot be longer than what is left of it.
  const char *textend = text == program ? program + programlen : arenatop;
  size_t left = size_t(arenaend - arenatop);
  size_t room = left > originsize + wordsize ? left - originsize - wordsize : 0;
  if (size_t(textend - body) <= room) [[likely]] {
    len = scanbody<true>(body, copy);
  } else {
    len = scanbody<false>(body, nullptr);
    if (len > room)
      failat(text, position, "loop bodies alive at once need more than 1 GiB");
    std::memcpy(copy, body, len);
  }
  uint32_t origin = originof(text) + position + 1;
  std::memcpy(arenatop, &origin, originsize);
  arenatop = copy + len;
  return copy;
}

[[gnu::noinline]] static uint32_t bfloop(const char *text, uint32_t position) {
  uint32_t len;
  char *copy = pushbody(text, position, len);
  while (cell[cur] != 0) {
    fuzzstep();
    for (uint32_t j = 0; j < len; j += bfhandle(copy, j) + 1) {
    }
  }
  arenatop = copy - originsize;
  return len + 1;
}

// Moves the chunk at from, got bytes long, down to to without its bytes of
// value 0; returns its new end.
static char *dropzeros(char *to, char *from, size_t got) {
  char *end = from + got;
  while (from < end) {
    char *zero = static_cast<char *>(std::memchr(from, 0, size_t(end - from)));
    char *stop = zero ? zero : end;
    if (to != from)
      std::memmove(to, from, size_t(stop - from));
    to += stop - from;
    from = stop;
    if (zero == nullptr)
      break;
    uint32_t textpos = uint32_t(to - programbuffer.get() - originsize);
    uint32_t zeros = droppedzeros.empty() ? 0 : droppedzeros.back().second;
    while (from < end && *from == 0) {
      from++;
      zeros++;
    }
    if (!droppedzeros.empty() && droppedzeros.back().first == textpos)
      droppedzeros.back().second = zeros;
    else if (droppedzeros.size() < maxzeroruns)
      droppedzeros.emplace_back(textpos, zeros);
  }
  return to;
}

// Reads the whole file, to its end whatever its size seemed to be, so pipes
// work and a file that grows cannot overflow anything.
static void loadprogram(const char *path) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    fail(std::string(path) + ": " + std::strerror(errno));
  std::string toolarge =
      std::string(path) + ": program file is larger than 1 GiB";
  constexpr size_t maxcapacity = originsize + maxprogram + 1 + wordsize;
  size_t capacity = originsize + (1 << 16) + wordsize;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0 && size_t(size) <= maxprogram)
      capacity = originsize + size_t(size) + 1 + wordsize;
    std::rewind(f);
  }
  std::clearerr(f);
  programbuffer = allocate(capacity);
  size_t used = originsize;
  size_t fileread = 0;
  for (;;) {
    if (capacity - used <= wordsize) {
      size_t bigger = std::min(capacity * 2, maxcapacity);
      auto grown = allocate(bigger);
      std::memcpy(grown.get(), programbuffer.get(), used);
      programbuffer = std::move(grown);
      capacity = bigger;
    }
    char *at = programbuffer.get() + used;
    size_t got = std::fread(at, 1, capacity - used - wordsize, f);
    if (got == 0)
      break;
    fileread += got;
    if (fileread > maxprogram)
      fail(toolarge);
    used = size_t(dropzeros(at, at, got) - programbuffer.get());
  }
  if (std::ferror(f))
    fail(std::string(path) + ": " + std::strerror(errno));
  std::fclose(f);
  char *text = programbuffer.get();
  std::memset(text, 0, originsize);
  std::memset(text + used, 0, wordsize);
  program = text + originsize;
  programlen = uint32_t(used - originsize);
}

// Every "[" must have its "]", and nesting must fit the stack. Returns the
// deepest nesting.
static uint32_t checkbrackets() {
  uint32_t depth = 0;
  uint32_t deepest = 0;
  uint32_t outermost = 0;
  uint32_t toodeep = UINT32_MAX;
  // The terminator and the spare word after the text hold no brackets.
  for (uint32_t i = 0; i < programlen; i += wordsize) {
    uint64_t w = loadword(program + i);
    if ((bytesequal(w, '[') | bytesequal(w, ']')) == 0)
      continue;
    for (uint32_t k = i; k < i + wordsize; k++) {
      if (program[k] == '[') {
        if (depth == 0)
          outermost = k;
        depth++;
        deepest = std::max(deepest, depth);
        if (depth > maxnesting && toodeep == UINT32_MAX)
          toodeep = k;
      } else if (program[k] == ']' && depth > 0) {
        depth--;
      }
    }
  }
  if (depth > 0)
    fail(place(outermost) + ": unmatched [");
  if (toodeep != UINT32_MAX)
    fail(place(toodeep) + ": loops nested more than " +
         std::to_string(maxnesting) + " deep");
  return deepest;
}

// No loop body is longer than the program, and no more of them are alive at
// once than loops nest, so the arena never needs to be larger than that.
static void makearena(uint32_t deepest) {
  uint64_t need = uint64_t(deepest) * (programlen + originsize);
  arena = allocate(std::min(need, maxarena) + wordsize);
  arenatop = arena.get();
  arenaend = arenatop + std::min(need, maxarena) + wordsize;
}

static void readinput() {
  writeout("Input: ", 7);
  int c;
  do
    c = std::getchar();
  while (c != EOF && std::isspace(c));
  uint32_t n = 0;
  while (c != EOF && !std::isspace(c)) {
    if (n == bfinsize - 1)
      fail("input word is longer than " + std::to_string(bfinsize - 1) +
           " bytes");
    bfin[n++] = char(c);
    c = std::getchar();
  }
  if (c != EOF)
    std::ungetc(c, stdin);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: interpreter FILE\n");
    return 2;
  }
  programpath = argv[1];
  loadprogram(programpath);
  makearena(checkbrackets());
  if (std::memchr(program, ',', programlen) != nullptr)
    readinput();
  for (uint32_t position = 0; position < programlen;
       position += bfhandle(program, position) + 1) {
  }
  writeout(bfout, outlen);
  return 0;
}
