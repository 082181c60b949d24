// interpreter: runs a Brainfuck program file.
//
// The program text is walked directly. Each "[" scans for its "]", copies
// the body onto a stack of live bodies and runs that copy, recursively.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr int32_t cellcount = 32768;
constexpr uint32_t bfinsize = 262144;
constexpr uint32_t bfoutsize = 262144;

// Each level of nesting is one level of recursion: stay well inside the
// usual 8 MiB stack, sanitizer builds included.
constexpr uint32_t maxnesting = 20000;

// Body copies live here, innermost on top. Only the pages a program
// actually uses become resident.
constexpr size_t arenasize = size_t(1) << 30;

// Positions are 32-bit; this also stops endless files such as /dev/zero.
constexpr size_t maxprogram = size_t(1) << 30;

// Every text the walk runs on, the program and each body copy, is preceded
// by the offset of its first byte in the program text, so an error deep in
// a loop can still name its place in the file.
constexpr size_t originsize = sizeof(uint32_t);

static unsigned char cell[cellcount];
static int32_t cur;
static char bfin[bfinsize];
static uint32_t inpos;
static char bfout[bfoutsize];
static uint32_t outlen;

static char arena[arenasize];
static char *arenatop = arena;

static const char *programpath;
static const char *program;
static uint32_t programlen;

// Bytes of value 0 are dropped while loading. To give file columns in
// messages, each run of them is kept as (text position it stood before,
// zeros dropped up to and including it).
static std::vector<std::pair<uint32_t, uint32_t>> droppedzeros;

[[noreturn]] static void fail(const std::string &message) {
  std::fprintf(stderr, "interpreter: %s\n", message.c_str());
  std::exit(1);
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

// The simple commands stay inline in both walks; only "[" is a call.
static inline uint32_t bfhandle(const char *text, uint32_t position) {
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

// Length of the body of the loop whose "[" stands just before body. The
// brackets were checked at load, so the "]" is there.
static uint32_t bodylength(const char *body) {
  uint32_t depth = 0;
  uint32_t i = 0;
  for (;; i++) {
    if (body[i] == ']') {
      if (depth == 0)
        return i;
      depth--;
    } else if (body[i] == '[') {
      depth++;
    }
  }
}

static char *pushbody(const char *text, uint32_t position, uint32_t len) {
  if (len + originsize > size_t(arena + arenasize - arenatop)) [[unlikely]]
    failat(text, position, "loop bodies alive at once need more than 1 GiB");
  uint32_t origin = originof(text) + position + 1;
  std::memcpy(arenatop, &origin, originsize);
  char *copy = arenatop + originsize;
  std::memcpy(copy, text + position + 1, len);
  arenatop = copy + len;
  return copy;
}

[[gnu::noinline]] static uint32_t bfloop(const char *text, uint32_t position) {
  uint32_t len = bodylength(text + position + 1);
  char *copy = pushbody(text, position, len);
  while (cell[cur] != 0)
    for (uint32_t j = 0; j < len; j += bfhandle(copy, j) + 1) {
    }
  arenatop = copy - originsize;
  return len + 1;
}

static std::vector<char> loadprogram(const char *path) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr)
    fail(std::string(path) + ": " + std::strerror(errno));
  // The size is only a hint: pipes have none, and files can change.
  std::vector<char> text(originsize);
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0 && size_t(size) <= maxprogram)
      text.reserve(originsize + size_t(size) + 1);
    std::rewind(f);
  }
  std::clearerr(f);
  constexpr size_t chunk = 1 << 16;
  size_t used = originsize;
  size_t fileread = 0;
  uint32_t zeros = 0;
  for (;;) {
    if (text.size() < used + chunk)
      text.resize(used + chunk);
    size_t got = std::fread(text.data() + used, 1, chunk, f);
    if (got == 0)
      break;
    fileread += got;
    if (fileread > maxprogram)
      fail(std::string(path) + ": program file is larger than 1 GiB");
    char *from = text.data() + used;
    char *end = from + got;
    char *to = from;
    while (from < end) {
      char *zero = static_cast<char *>(std::memchr(from, 0, end - from));
      char *stop = zero ? zero : end;
      std::memmove(to, from, stop - from);
      to += stop - from;
      from = stop;
      if (zero) {
        uint32_t textpos = uint32_t(to - text.data() - originsize);
        while (from < end && *from == 0) {
          from++;
          zeros++;
        }
        if (!droppedzeros.empty() && droppedzeros.back().first == textpos)
          droppedzeros.back().second = zeros;
        else
          droppedzeros.emplace_back(textpos, zeros);
      }
    }
    used = size_t(to - text.data());
  }
  if (std::ferror(f))
    fail(std::string(path) + ": " + std::strerror(errno));
  std::fclose(f);
  text.resize(used + 1);
  text[used] = '\0';
  std::memset(text.data(), 0, originsize);
  return text;
}

// Every "[" must have its "]", and nesting must fit the stack.
static void checkbrackets() {
  uint32_t depth = 0;
  uint32_t outermost = 0;
  uint32_t toodeep = UINT32_MAX;
  for (uint32_t i = 0; i < programlen; i++) {
    if (program[i] == '[') {
      if (depth == 0)
        outermost = i;
      depth++;
      if (depth > maxnesting && toodeep == UINT32_MAX)
        toodeep = i;
    } else if (program[i] == ']' && depth > 0) {
      depth--;
    }
  }
  if (depth > 0)
    fail(place(outermost) + ": unmatched [");
  if (toodeep != UINT32_MAX)
    fail(place(toodeep) + ": loops nested more than " +
         std::to_string(maxnesting) + " deep");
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
  std::vector<char> text = loadprogram(programpath);
  program = text.data() + originsize;
  programlen = uint32_t(text.size() - originsize - 1);
  checkbrackets();
  if (std::memchr(program, ',', programlen) != nullptr)
    readinput();
  for (uint32_t position = 0; position < programlen;
       position += bfhandle(program, position) + 1) {
  }
  writeout(bfout, outlen);
  return 0;
}
