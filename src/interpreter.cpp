// interpreter: runs a Brainfuck program file.
//
// The program text is walked directly. Each "[" scans for its "]", copies
// the body onto a stack of live bodies and runs that copy, recursively.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Loop bodies are scanned a block of 16 bytes at a time with SSE2, which
// every x86-64 has, and long ones 32 at a time where the processor has AVX2;
// with NEON on 64-bit ARM; and a word at a time on every other processor,
// on big-endian ones, and where the build asks for it. The build may also
// pin x86-64 to one width.
#if defined(SCANWORD)
#elif defined(__SSE2__) || defined(_M_X64)
#if defined(SCANSSE2ONLY) || !defined(__GNUC__)
#define SCANSSE2 1
#else
#define SCANAVX2 1
#endif
#elif (defined(__ARM_NEON) || defined(_M_ARM64)) && !defined(__ARM_BIG_ENDIAN)
#define SCANNEON 1
#endif
#if defined(SCANSSE2) || defined(SCANAVX2)
#include <immintrin.h>
#define BLOCKSCAN 1
#elif defined(SCANNEON)
#include <arm_neon.h>
#define BLOCKSCAN 1
#endif

constexpr int32_t cellcount = 32768;
constexpr uint32_t bfinsize = 262144;
constexpr uint32_t bfoutsize = 262144;

// Each level of nesting is one level of recursion. Programs nested deeper
// than this are refused before they run.
constexpr uint32_t maxnesting = 20000;

// Body copies live in an arena of chunks, innermost on top. The bodies
// alive at once may take this much.
constexpr uint64_t maxlive = uint64_t(1) << 30;

// A new chunk holds the body that needs it, and room for more: twice the
// room of the chunk before it, from minchunk up to maxgrowth, so that deep
// nests take few chunks. A chunk made larger than that for one huge body
// has the room that body needs and a block more, for the whole blocks the
// next copy of the same body is written in; the chunk after it grows from
// the room the huge one would have had, so that a small loop inside a huge
// body takes little more memory than its own copy.
constexpr size_t minchunk = size_t(64) << 10;
constexpr size_t maxgrowth = size_t(16) << 20;

// Positions are 32-bit; this also stops endless files such as /dev/zero.
constexpr size_t maxprogram = size_t(1) << 30;

// Every text the walk runs on, the program and each body copy, is preceded
// by a header: the offset of the text's first byte in the program text,
// which a loop entry reads to give its copy its own, and an error to name
// its place in the file; and the text's length and the end of the arena
// chunk the copy lies in, which a loop exit reads to put the arena back.
struct header {
  char *chunkend;
  uint32_t origin;
  uint32_t length;
};
constexpr size_t headersize = sizeof(header);

// The bracket scans and the step over remarks read a block at a time and
// may look up to a block, of 32 bytes at most, past the end of a text; the
// program text and the arena keep that much spare.
constexpr size_t spare = 32;

static unsigned char cell[cellcount];
// The walks pass the head's place and value from loop to loop in
// registers; cur is where it stood when the program ended.
static int32_t cur;
static char bfin[bfinsize];
static uint32_t inpos;
// Runs of output are stored a word at a time, up to 7 bytes past their end.
static char bfout[bfoutsize + 7];
static uint32_t outlen;

// The copies of the running loops' bodies lie back to back, each header,
// body and "]", from the start of a chunk up to the next free byte: for the
// top chunk arenatop, for the chunks below it used. Copies are written up
// to arenaend, and the scans may read spare bytes past it.
struct freememory {
  void operator()(char *p) const { std::free(p); }
};
using chunkmemory = std::unique_ptr<char[], freememory>;

struct chunk {
  chunkmemory memory;
  size_t size;
  size_t used;
  uint64_t bodies; // body bytes of the copies in it
  size_t room;     // the size it grew to, before a huge body took more
  // The arena left it while it held copies that still run: where each
  // starts, and the body bytes up to its end.
  bool left;
  std::vector<std::pair<size_t, uint64_t>> counted;
  uint64_t below; // body bytes of the copies in the chunks under it
};
// Chunks once reached are kept for the next time loops nest that deep.
static std::vector<chunk> chunks;
static char *arenatop;
static char *arenaend;
// The chunk the arena last moved up into. Loops that end take the arena
// down a chunk at most each, so the top chunk is found by looking down
// from here, and on average as fast as they ended.
static size_t lasttop = size_t(-1);

static const char usage[] = "usage: interpreter FILE\n";
// Windows has no manual pages.
static const char about[] =
    "Runs the Brainfuck program in FILE on a tape of 32768 byte cells.\n"
#ifndef _WIN32
    "The manual page, man interpreter, says more.\n"
#endif
    "";

// The build names the version it is; one built by hand says so.
#ifndef INTERPRETERVERSION
#define INTERPRETERVERSION "(version not set by the build)"
#endif

static const char *programpath;
// The path as messages show it.
static std::string programname;
static char *programbuffer;
static const char *program;
static uint32_t programlen;
static bool readsinput;
// The program has started: output it made must be written whatever ends
// the run.
static bool running;

// Bytes of value 0 are dropped while loading. To give file columns in
// messages, each run of them is kept as (text position it stood before,
// zeros dropped up to and including it). Only the first maxzeroruns runs are
// kept, so that a file of more zeros than text cannot take more memory than
// its text: a column past them is short by the zeros of the runs not kept.
constexpr size_t maxzeroruns = size_t(1) << 20;
static std::vector<std::pair<uint32_t, uint32_t>> droppedzeros;

// One write of the whole line: printf on unbuffered stderr would take an
// 8 KiB buffer of stack, and this also runs when the stack is nearly full.
static void report(const std::string &message) {
  std::string line = "interpreter: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

[[noreturn, gnu::noinline, gnu::cold]] static void
fail(const std::string &message) {
  report(message);
  std::exit(1);
}

// Writes what the program printed; false, with errno set, when that fails.
static bool putout(const char *data, size_t n) {
  bool written = (n == 0 || std::fwrite(data, 1, n, stdout) == n) &&
                 std::fflush(stdout) == 0;
#ifdef _WIN32
  // Windows' C library calls a write to a pipe its reader closed an invalid
  // argument, and no other write to a pipe fails so.
  if (!written && errno == EINVAL &&
      GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE)
    errno = EPIPE;
#endif
  return written;
}

// Any allocation that fails ends here, the standard library's included.
// Like any other run-time error it still writes the program's output, and
// it allocates nothing to say so.
[[noreturn]] static void outofmemory() {
  bool written = !running || putout(bfout, outlen);
  int reason = errno;
  std::fputs("interpreter: out of memory\n", stderr);
  if (!written) {
    std::fputs("interpreter: standard output: ", stderr);
    std::fputs(std::strerror(reason), stderr);
    std::fputs("\n", stderr);
  }
  std::exit(1);
}

// Zero-filled: the scans read whole blocks, past a copy's "]" into bytes
// no copy wrote, and those must hold something, for memory checkers too.
// Large blocks come straight from the system, whose fresh pages are zero
// anyway, so pages the run never touches still cost nothing.
static chunkmemory allocate(uint64_t n) {
  void *p = n <= SIZE_MAX ? std::calloc(size_t(n), 1) : nullptr;
  if (p == nullptr)
    outofmemory();
  return chunkmemory(static_cast<char *>(p));
}

// Returns the reason when the write failed, else nothing.
static std::string tryoutput(const char *data, size_t n) {
  if (!putout(data, n))
    return std::string("standard output: ") + std::strerror(errno);
  return "";
}

static void writeout(const char *data, size_t n) {
  std::string failed = tryoutput(data, n);
  if (!failed.empty())
    fail(failed);
}

// Which bytes of a name are shown as escapes: the control characters, C0
// and C1 (which a terminal takes for the start of a sequence), and bytes
// that are no part of a valid UTF-8 character.
static std::vector<bool> escapedbytes(const unsigned char *p, size_t n) {
  std::vector<bool> escaped(n, true);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t length = c < 0x80                 ? 1
                    : c >= 0xc2 && c <= 0xdf ? 2
                    : c >= 0xe0 && c <= 0xef ? 3
                    : c >= 0xf0 && c <= 0xf4 ? 4
                                             : 0;
    bool valid = length > 0 && i + length <= n;
    for (size_t k = 1; valid && k < length; k++)
      valid = (p[i + k] & 0xc0) == 0x80;
    // No longer form than needed, no surrogate, nothing past U+10FFFF.
    if (valid && length > 2) {
      unsigned char next = p[i + 1];
      valid = !(c == 0xe0 && next < 0xa0) && !(c == 0xed && next >= 0xa0) &&
              !(c == 0xf0 && next < 0x90) && !(c == 0xf4 && next >= 0x90);
    }
    if (!valid) {
      i++;
      continue;
    }
    bool control = length == 1 ? c < 0x20 || c == 0x7f
                               : length == 2 && c == 0xc2 && p[i + 1] < 0xa0;
    for (size_t k = 0; k < length; k++)
      escaped[i + k] = control;
    i += length;
  }
  return escaped;
}

// A name as messages show it: as it is, unless it holds bytes that would
// break the message's one line or drive the terminal. Then, as GNU tools
// show such names under a UTF-8 locale, it is quoted as a shell reads it
// back: the other bytes in '...', those in $'...' as escapes.
static std::string shown(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  size_t n = std::strlen(name);
  std::vector<bool> escaped = escapedbytes(p, n);
  if (std::none_of(escaped.begin(), escaped.end(), [](bool e) { return e; }))
    return name;
  static const char escapes[] = "abtnvfr";
  // A name that starts with an escape starts with an empty quote.
  std::string out = escaped[0] ? "''" : "";
  for (size_t i = 0; i < n; i++) {
    if (i == 0 || escaped[i - 1] != escaped[i])
      out += escaped[i] ? "$'" : "'";
    if (!escaped[i]) {
      out += p[i] == '\'' ? std::string("'\\''") : std::string(1, char(p[i]));
    } else if (p[i] >= 7 && p[i] <= 13) {
      out += '\\';
      out += escapes[p[i] - 7];
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", unsigned(p[i]));
      out += octal;
    }
    if (i + 1 == n || escaped[i + 1] != escaped[i])
      out += '\'';
  }
  return out;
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
  return programname + ":" + std::to_string(line) + ":" +
         std::to_string(column);
}

// Copies are packed byte by byte, so header fields are read and written one
// at a time, whatever their alignment: each a plain load or store, which
// both compilers keep in registers, never a whole header built on the stack.
template <typename T> static T headerfield(const char *text, size_t offset) {
  T v;
  std::memcpy(&v, text - headersize + offset, sizeof v);
  return v;
}

template <typename T>
static void setheaderfield(char *text, size_t offset, T v) {
  std::memcpy(text - headersize + offset, &v, sizeof v);
}

static char *chunkendof(const char *text) {
  return headerfield<char *>(text, offsetof(header, chunkend));
}

static uint32_t originof(const char *text) {
  return headerfield<uint32_t>(text, offsetof(header, origin));
}

static uint32_t lengthof(const char *text) {
  return headerfield<uint32_t>(text, offsetof(header, length));
}

static void setheader(char *text, char *chunkend, uint32_t origin,
                      uint32_t length) {
  setheaderfield(text, offsetof(header, chunkend), chunkend);
  setheaderfield(text, offsetof(header, origin), origin);
  setheaderfield(text, offsetof(header, length), length);
}

// A run that stops on an error still writes what the program printed; if
// that fails too, both are reported, the run's error first.
[[noreturn, gnu::noinline, gnu::cold]] static void
failat(const char *text, uint32_t position, const char *message) {
  std::string error = place(originof(text) + position) + ": " + message;
  std::string failed = tryoutput(bfout, outlen);
  report(error);
  if (!failed.empty())
    report(failed);
  std::exit(1);
}

// Fuzzing builds only: a run still going after this many commands, loop
// tests and turns over remarks ends as if the program had finished, so that
// endless loops, remarks-only bodies included, are not taken for hangs.
static inline void fuzzstep() {
#ifdef FUZZBUDGET
  static uint64_t steps;
  if (++steps > FUZZBUDGET) {
    writeout(bfout, outlen);
    std::exit(0);
  }
#endif
}

// Rare, and kept out of the walk so that it does not widen every loop's
// stack frame.
[[gnu::noinline]] static void flushbfout() {
  writeout(bfout, outlen);
  outlen = 0;
}

// Appends n bytes of value, writing the buffer out whenever it is full.
[[gnu::noinline]] static void putlongrun(unsigned char value, uint32_t n) {
  while (n > 0) {
    if (outlen == bfoutsize)
      flushbfout();
    uint32_t part = std::min(n, bfoutsize - outlen);
    std::memset(bfout + outlen, value, part);
    outlen += part;
    n -= part;
  }
}

// Appends value once for each "." of the run that starts at run; returns
// the run's last ".". Most runs are short and fit: they are stored a word
// at a time, with no call (a byte loop would become one, to memset).
[[gnu::noinline]] static const char *putrun(const char *run,
                                            unsigned char value) {
  const char *last = run;
  while (last[1] == '.') {
    fuzzstep();
    last++;
  }
  uint32_t n = uint32_t(last - run) + 1;
  if (n > bfoutsize - outlen || n > 64) [[unlikely]] {
    putlongrun(value, n);
    return last;
  }
  uint64_t bytes = uint64_t(value) * 0x0101010101010101;
  for (uint32_t i = 0; i < n; i += 8)
    std::memcpy(bfout + outlen + i, &bytes, 8);
  outlen += n;
  return last;
}

// An empty asm that takes x as changed: the compiler can no longer work
// out x from other values, nor values from x, across it.
#define opaque(x) __asm__("" : "+r"(x))

// The bytes from "+" to "]", moved to the lowest signed values.
constexpr char shiftplus = char(0x80 - '+');
constexpr char shifted(char c) { return char(c + shiftplus); }

// Which bytes are remarks: all but the eight commands and the terminator.
// Beside it, for the step over long runs of remarks, what it compares moved
// bytes with, a block of each: the byte past the moved ".", the bit that
// tells "<" from ">", and the moved ">", "[", "]" and terminator.
struct commenttable {
  bool is[256];
  alignas(16) char rows[6][16];
  constexpr commenttable() : is(), rows() {
    for (int c = 0; c < 256; c++)
      is[c] = c != '+' && c != '-' && c != '<' && c != '>' && c != '.' &&
              c != ',' && c != '[' && c != ']' && c != 0;
    const char bytes[6] = {char(shifted('.') + 1), '<' ^ '>',    shifted('>'),
                           shifted('['),           shifted(']'), shifted(0)};
    for (int r = 0; r < 6; r++)
      for (int i = 0; i < 16; i++)
        rows[r][i] = bytes[r];
  }
};
constexpr commenttable comments;

static inline bool iscomment(char c) {
  return comments.is[static_cast<unsigned char>(c)];
}

#ifdef BLOCKSCAN

// What the scans return when the body does not fit in its room, and when
// its "]" is not in the first blocks.
constexpr uint32_t noroom = UINT32_MAX;
constexpr uint32_t notfirst = UINT32_MAX - 1;

// Each block type says how its processor does the few things the scans
// need of a block of bytes: load and store it, find the bytes equal to a
// bracket (equal, then mask: the bits of each such byte set, 1 << maskshift
// bits a byte, the first byte lowest), or those below a value as signed
// bytes, or the same for two blocks bytewise (same, less), either of two
// such, add and subtract bytewise, sum the bytes, and the running sum of
// the bytes up to each byte. The scans and the step over remarks are
// written once over these.
#if defined(SCANSSE2) || defined(SCANAVX2)
struct sse2block {
  using vec = __m128i;
  static constexpr uint32_t size = 16;
  static constexpr int maskshift = 0;
  static vec load(const char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  static void store(char *p, vec v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
  }
  static vec equal(vec v, char b) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(b));
  }
  static vec same(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }
  static uint64_t mask(vec e) { return unsigned(_mm_movemask_epi8(e)); }
  static vec zero() { return _mm_setzero_si128(); }
  static vec splat(char b) { return _mm_set1_epi8(b); }
  static vec either(vec a, vec b) { return _mm_or_si128(a, b); }
  static vec below(vec v, char b) {
    return _mm_cmplt_epi8(v, _mm_set1_epi8(b));
  }
  static vec less(vec a, vec b) { return _mm_cmplt_epi8(a, b); }
  static vec add(vec a, vec b) { return _mm_add_epi8(a, b); }
  static vec sub(vec a, vec b) { return _mm_sub_epi8(a, b); }
  // Signed sum of the bytes.
  static int32_t sum(vec v) {
    vec sums = _mm_sad_epu8(_mm_xor_si128(v, _mm_set1_epi8(char(0x80))),
                            _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4) - 16 * 128;
  }
  static vec runningsum(vec u) {
    u = _mm_add_epi8(u, _mm_slli_si128(u, 1));
    u = _mm_add_epi8(u, _mm_slli_si128(u, 2));
    u = _mm_add_epi8(u, _mm_slli_si128(u, 4));
    return _mm_add_epi8(u, _mm_slli_si128(u, 8));
  }
  static int32_t last(vec u) { return int8_t(_mm_extract_epi16(u, 7) >> 8); }
};
#endif

#ifdef SCANAVX2
// Compiled for AVX2 whatever the build's target, and run only where the
// processor has it: inlined only into scanbodywide, which is compiled so
// too. The register is wrapped in a struct, which the baseline's calling
// convention can pass about before it is inlined.
#define AVX2 gnu::target("avx2")
struct avx2block {
  struct vec {
    __m256i v;
  };
  static constexpr uint32_t size = 32;
  static constexpr int maskshift = 0;
  [[AVX2]] static vec load(const char *p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))};
  }
  [[AVX2]] static void store(char *p, vec v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v.v);
  }
  [[AVX2]] static vec equal(vec v, char b) {
    return {_mm256_cmpeq_epi8(v.v, _mm256_set1_epi8(b))};
  }
  [[AVX2]] static vec same(vec a, vec b) {
    return {_mm256_cmpeq_epi8(a.v, b.v)};
  }
  [[AVX2]] static uint64_t mask(vec e) {
    return unsigned(_mm256_movemask_epi8(e.v));
  }
  [[AVX2]] static vec zero() { return {_mm256_setzero_si256()}; }
  [[AVX2]] static vec splat(char b) { return {_mm256_set1_epi8(b)}; }
  [[AVX2]] static vec either(vec a, vec b) {
    return {_mm256_or_si256(a.v, b.v)};
  }
  [[AVX2]] static vec below(vec v, char b) {
    return {_mm256_cmpgt_epi8(_mm256_set1_epi8(b), v.v)};
  }
  [[AVX2]] static vec less(vec a, vec b) {
    return {_mm256_cmpgt_epi8(b.v, a.v)};
  }
  [[AVX2]] static vec add(vec a, vec b) { return {_mm256_add_epi8(a.v, b.v)}; }
  [[AVX2]] static vec sub(vec a, vec b) { return {_mm256_sub_epi8(a.v, b.v)}; }
  [[AVX2]] static int32_t sum(vec v) {
    __m256i sums =
        _mm256_sad_epu8(_mm256_xor_si256(v.v, _mm256_set1_epi8(char(0x80))),
                        _mm256_setzero_si256());
    __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                 _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si32(half) + _mm_extract_epi16(half, 4) - 32 * 128;
  }
  // The shifts stay within each half; the low half's total then goes to
  // every byte of the high half.
  [[AVX2]] static vec runningsum(vec x) {
    __m256i u = x.v;
    u = _mm256_add_epi8(u, _mm256_slli_si256(u, 1));
    u = _mm256_add_epi8(u, _mm256_slli_si256(u, 2));
    u = _mm256_add_epi8(u, _mm256_slli_si256(u, 4));
    u = _mm256_add_epi8(u, _mm256_slli_si256(u, 8));
    __m256i low = _mm256_permute2x128_si256(u, u, 0x08);
    return {_mm256_add_epi8(u, _mm256_shuffle_epi8(low, _mm256_set1_epi8(15)))};
  }
  [[AVX2]] static int32_t last(vec u) {
    return int8_t(_mm256_extract_epi8(u.v, 31));
  }
};
#undef AVX2
#endif

#ifdef SCANNEON
struct neonblock {
  using vec = uint8x16_t;
  static constexpr uint32_t size = 16;
  // No movemask: narrowing each pair of bytes keeps four bits of each.
  static constexpr int maskshift = 2;
  static vec load(const char *p) {
    return vld1q_u8(reinterpret_cast<const uint8_t *>(p));
  }
  static void store(char *p, vec v) {
    vst1q_u8(reinterpret_cast<uint8_t *>(p), v);
  }
  static vec equal(vec v, char b) {
    return vceqq_u8(v, vdupq_n_u8(uint8_t(b)));
  }
  static vec same(vec a, vec b) { return vceqq_u8(a, b); }
  static uint64_t mask(vec e) {
    return vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(e), 4)), 0);
  }
  static vec zero() { return vdupq_n_u8(0); }
  static vec splat(char b) { return vdupq_n_u8(uint8_t(b)); }
  static vec either(vec a, vec b) { return vorrq_u8(a, b); }
  static vec below(vec v, char b) {
    return vcltq_s8(vreinterpretq_s8_u8(v), vdupq_n_s8(int8_t(b)));
  }
  static vec less(vec a, vec b) {
    return vcltq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b));
  }
  static vec add(vec a, vec b) { return vaddq_u8(a, b); }
  static vec sub(vec a, vec b) { return vsubq_u8(a, b); }
  static int32_t sum(vec v) { return vaddlvq_s8(vreinterpretq_s8_u8(v)); }
  static vec runningsum(vec u) {
    vec z = vdupq_n_u8(0);
    u = vaddq_u8(u, vextq_u8(z, u, 15));
    u = vaddq_u8(u, vextq_u8(z, u, 14));
    u = vaddq_u8(u, vextq_u8(z, u, 12));
    return vaddq_u8(u, vextq_u8(z, u, 8));
  }
  static int32_t last(vec u) { return int8_t(vgetq_lane_u8(u, 15)); }
};
#endif

template <typename B> static inline uint32_t firstbyte(uint64_t mask) {
  return uint32_t(std::countr_zero(mask)) >> B::maskshift;
}

// The commands (and where the text may end in one, the terminator) in a
// block, exactly, from its bytes moved by shiftplus: "+ , - ." are then
// the four lowest, and "<" and ">" still differ in one bit only. rows is
// the table's, through a pointer the compiler cannot follow: so the rows
// are read only when this is reached, not held in registers through every
// run of remarks.
template <typename B, bool endsinzero>
static inline uint64_t commandsin(typename B::vec moved, const char *rows) {
  using vec = typename B::vec;
  static_assert(B::size == sizeof comments.rows[0]);
  auto row = [rows](int r) { return B::load(rows + B::size * r); };
  vec sums = B::less(moved, row(0));
  vec angles = B::same(B::either(moved, row(1)), row(2));
  vec brackets = B::either(B::same(moved, row(3)), B::same(moved, row(4)));
  vec end = endsinzero ? B::same(moved, row(5)) : B::zero();
  return B::mask(B::either(B::either(sums, angles), B::either(brackets, end)));
}

// The first byte at or after p that is no remark: one of the eight
// commands, or the terminator where the text may end in one (the program
// at the top level; a copy ends in its "]"). Every text ends in one, and
// its spare bytes cover the block read past it. The commands lie from "+"
// to "]", where prose has few bytes but capitals and digits: a block with
// none there goes by with one test, and the first byte there is most often
// the command itself. Only past a remark there is the block classified
// exactly; the next block is then tested as before, from its place, which
// never waits on this one's result.
template <typename B, bool endsinzero>
static inline const char *skipremarksof(const char *p) {
  using vec = typename B::vec;
  for (;; p += B::size) {
    fuzzstep();
    // Else clang steps a second pointer beside p.
    opaque(p);
    vec v = B::load(p);
    vec moved = B::add(v, B::splat(shiftplus));
    vec inrange = B::below(moved, char(shifted(']') + 1));
    vec end = endsinzero ? B::equal(v, 0) : B::zero();
    uint64_t candidates = B::mask(B::either(inrange, end));
    if (candidates == 0)
      continue;
    const char *first = p + firstbyte<B>(candidates);
    const commenttable *t = &comments;
    opaque(t);
    if (!t->is[static_cast<unsigned char>(*first)])
      return first;
    uint64_t found = commandsin<B, endsinzero>(moved, t->rows[0]);
    if (found != 0)
      return p + firstbyte<B>(found);
  }
}

// Whether the block's first "]" comes before any "[": an innermost loop.
static inline bool closesfirst(uint64_t closes, uint64_t opens) {
  return closes != 0 && (opens & ((closes & (0 - closes)) - 1)) == 0;
}

// A block of "]" and one of "[", for the first blocks' scan past the first.
struct bracketrows {
  alignas(16) char rows[2][16];
  constexpr bracketrows() : rows() {
    for (int i = 0; i < 16; i++) {
      rows[0][i] = ']';
      rows[1][i] = '[';
    }
  }
};
constexpr bracketrows brackets;

// Most bodies reached often are a few blocks long at most, most of them
// innermost loops, their "]" in the first block before any "["; indented,
// a body's first blocks may hold no bracket at all. Copies the first
// firstblocks blocks to copy, which has room for them, up to the one that
// holds the body's "]", and returns the body's length, else notfirst;
// innermost says whether no "[" comes before the "]". The first block is
// tested for an innermost loop first; past it the blocks compare with
// rows read through a pointer the compiler cannot follow: else it sets
// them up in registers before the first block, on every loop's way.
constexpr uint32_t firstblocks = 4;

template <typename B, uint32_t i = 0, bool opened = false>
[[gnu::always_inline]] static inline uint32_t
scanfirstof(const char *body, char *copy, bool &innermost, int32_t depth = 0) {
  using vec = typename B::vec;
  static_assert(B::size == sizeof brackets.rows[0]);
  constexpr bool more = i + B::size < firstblocks * B::size;
  vec v = B::load(body + i);
  B::store(copy + i, v);
  vec closes, opens;
  if constexpr (i == 0) {
    closes = B::equal(v, ']');
    opens = B::equal(v, '[');
  } else {
    const bracketrows *r = &brackets;
    opaque(r);
    closes = B::same(v, B::load(r->rows[0]));
    opens = B::same(v, B::load(r->rows[1]));
  }
  uint64_t cm = B::mask(closes);
  uint64_t om = B::mask(opens);
  if constexpr (!opened) {
    innermost = closesfirst(cm, om);
    if (innermost)
      return i + firstbyte<B>(cm);
    if (cm == 0) {
      // No bracket yet, as in a body laid out on lines of its own; or
      // loops begin here, a level for each "[".
      if constexpr (more) {
        if (om == 0)
          return scanfirstof<B, i + B::size>(body, copy, innermost);
        return scanfirstof<B, i + B::size, true>(body, copy, innermost,
                                                 -B::sum(opens));
      }
      // A long body, most often: no running sum to work out.
      return notfirst;
    }
  } else if ((cm | om) == 0) {
    if constexpr (more)
      return scanfirstof<B, i + B::size, true>(body, copy, innermost, depth);
    return notfirst;
  }
  // Loops inside: the match is where the depth change first reaches -1.
  vec upto = B::runningsum(B::sub(closes, opens));
  uint64_t match = B::mask(B::equal(upto, char(-1 - depth)));
  if (match != 0)
    return i + firstbyte<B>(match);
  if constexpr (more)
    return scanfirstof<B, i + B::size, true>(body, copy, innermost,
                                             depth + B::last(upto));
  return notfirst;
}

// Length of the body of the loop whose "[" stands just before body. The
// brackets were checked at load, so the "]" is there. With copying, each
// block scanned is also stored at copy, "]" included, as long as it fits in
// the room bytes there. innermost says whether the body holds no "[".
template <typename B, bool copying>
[[gnu::always_inline]] static inline uint32_t
scanbodyof(const char *body, char *copy, size_t room, bool &innermost) {
  using vec = typename B::vec;
  constexpr uint32_t size = B::size;
  int32_t depth = 0;
  uint32_t i = 0;
  bool opened = false;
  innermost = false;
  for (;;) {
    if (depth >= int32_t(size)) {
      // The match is more than depth bytes away, so none of the next
      // depth / size blocks holds it: count their brackets byte by byte
      // and add up the bytes once. A byte moves by one a block at most, so
      // 127 blocks cannot overflow it.
      uint32_t blocks = std::min(uint32_t(depth) / size, 127u);
      if (copying && i + blocks * size > room)
        return noroom;
      // Two blocks a turn, into two sums, so that the turns overlap.
      vec change = B::zero();
      vec change2 = B::zero();
      uint32_t end = i + blocks * size;
      for (; i + 2 * size <= end; i += 2 * size) {
        vec v = B::load(body + i);
        vec v2 = B::load(body + i + size);
        if constexpr (copying) {
          B::store(copy + i, v);
          B::store(copy + i + size, v2);
        }
        change = B::add(change, B::sub(B::equal(v, ']'), B::equal(v, '[')));
        change2 = B::add(change2, B::sub(B::equal(v2, ']'), B::equal(v2, '[')));
      }
      if (i < end) {
        vec v = B::load(body + i);
        if constexpr (copying)
          B::store(copy + i, v);
        change = B::add(change, B::sub(B::equal(v, ']'), B::equal(v, '[')));
        i += size;
      }
      depth += B::sum(B::add(change, change2));
      continue;
    }
    if (copying && i + size > room)
      return noroom;
    vec v = B::load(body + i);
    if constexpr (copying)
      B::store(copy + i, v);
    vec closes = B::equal(v, ']');
    vec opens = B::equal(v, '[');
    uint64_t cm = B::mask(closes);
    uint64_t om = B::mask(opens);
    if (depth == 0 && closesfirst(cm, om)) {
      innermost = !opened;
      return i + firstbyte<B>(cm);
    }
    if ((cm | om) == 0) {
      i += size;
      continue;
    }
    // A bracket that is no innermost loop's "]": a "[" here or before.
    opened = true;
    // +1 at each "[", -1 at each "]", then the depth change up to every
    // byte of the block; the first byte where it reaches -1 - depth is the
    // match.
    vec upto = B::runningsum(B::sub(closes, opens));
    uint64_t match = B::mask(B::equal(upto, char(-1 - depth)));
    if (match != 0)
      return i + firstbyte<B>(match);
    depth += B::last(upto);
    i += size;
  }
}

// The inline check at every "[" and the load's checks take the baseline
// block; long bodies take the widest block the processor has.
#ifdef SCANNEON
using baseblock = neonblock;
#else
using baseblock = sse2block;
#endif
constexpr uint32_t blocksize = baseblock::size;

[[gnu::always_inline]] static inline uint32_t
scanfirst(const char *body, char *copy, bool &innermost) {
  return scanfirstof<baseblock>(body, copy, innermost);
}

#ifdef SCANAVX2
// Whether long bodies are scanned 32 bytes at a time: chosen once at start,
// unless the build asks for one width.
#ifdef SCANAVX2ONLY
constexpr bool wide = true;
#else
static bool wide;
#endif

template <bool copying>
[[gnu::target("avx2"), gnu::flatten, gnu::noinline]] static uint32_t
scanbodywide(const char *body, char *copy, size_t room, bool &innermost) {
  return scanbodyof<avx2block, copying>(body, copy, room, innermost);
}

template <bool copying>
static uint32_t scanbody(const char *body, char *copy, size_t room,
                         bool &innermost) {
  if (wide)
    return scanbodywide<copying>(body, copy, room, innermost);
  return scanbodyof<baseblock, copying>(body, copy, room, innermost);
}
#else
template <bool copying>
static uint32_t scanbody(const char *body, char *copy, size_t room,
                         bool &innermost) {
  return scanbodyof<baseblock, copying>(body, copy, room, innermost);
}
#endif

static bool hasbracket(const char *p) {
  baseblock::vec v = baseblock::load(p);
  return (baseblock::mask(baseblock::equal(v, '[')) |
          baseblock::mask(baseblock::equal(v, ']'))) != 0;
}

static bool hascomma(const char *p) {
  return baseblock::mask(baseblock::equal(baseblock::load(p), ',')) != 0;
}

#else

constexpr size_t wordsize = sizeof(uint64_t);

static uint64_t loadword(const char *p) {
  uint64_t w;
  std::memcpy(&w, p, wordsize);
  return w;
}

// The word scans want the first byte of the text in the lowest byte.
static uint64_t textorder(uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t r = 0;
    for (size_t k = 0; k < wordsize; k++, w >>= 8)
      r = (r << 8) | (w & 0xff);
    return r;
  }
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

constexpr uint32_t blocksize = wordsize;

// The change of bracket depth over a word: opens minus closes. One
// multiply sums both masks at once, opens in the low four bits of the top
// byte and closes in the high four; a popcount would be a library call on
// the baseline instruction set.
static int32_t depthchange(uint64_t opens, uint64_t closes) {
  uint64_t sums = (((opens >> 7) + (closes >> 3)) * ones) >> 56;
  return int32_t(sums & 15) - int32_t(sums >> 4);
}

constexpr uint32_t noroom = UINT32_MAX;
constexpr uint32_t notfirst = UINT32_MAX - 1;
constexpr uint32_t firstblocks = 1;

// A body whose "]" is in the first word: copies the word to copy, which
// has room for it, and returns the body's length, else notfirst; innermost
// says whether no "[" comes before the "]".
static inline uint32_t scanfirst(const char *body, char *copy,
                                 bool &innermost) {
  uint64_t raw = loadword(body);
  std::memcpy(copy, &raw, wordsize);
  uint64_t w = textorder(raw);
  uint64_t closes = bytesequal(w, ']');
  uint64_t opens = bytesequal(w, '[');
  uint64_t first = closes & (~closes + 1);
  innermost = closes != 0 && (opens & (first - 1)) == 0;
  if (innermost)
    return uint32_t(std::countr_zero(first)) / 8;
  // Loops inside: the brackets in text order, lowest byte first.
  uint32_t depth = 0;
  for (uint64_t both = opens | closes; both != 0; both &= both - 1) {
    uint64_t bit = both & (~both + 1);
    if ((closes & bit) == 0)
      depth++;
    else if (depth-- == 0)
      return uint32_t(std::countr_zero(bit)) / 8;
  }
  return notfirst;
}

// Length of the body of the loop whose "[" stands just before body. The
// brackets were checked at load, so the "]" is there. With copying, each
// word scanned is also stored at copy, "]" included, as long as it fits in
// the room bytes there. innermost says whether the body holds no "[".
template <bool copying>
static uint32_t scanbody(const char *body, char *copy, size_t room,
                         bool &innermost) {
  uint32_t depth = 0;
  bool opened = false;
  for (uint32_t i = 0;; i += wordsize) {
    if (copying && i + wordsize > room)
      return noroom;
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
        if (depth == 0) {
          innermost = !opened;
          return i + uint32_t(std::countr_zero(first)) / 8;
        }
        depth--;
      } else {
        depth++;
        opened = true;
      }
    }
  }
}

static bool hasbracket(const char *p) {
  uint64_t w = loadword(p);
  return (bytesequal(w, '[') | bytesequal(w, ']')) != 0;
}

static bool hascomma(const char *p) {
  return bytesequal(loadword(p), ',') != 0;
}

#endif

[[noreturn, gnu::noinline, gnu::cold]] static void toomuchlive(const char *text,
                                                               const char *at) {
  failat(text, uint32_t(at - text),
         "loop bodies alive at once need more than 1 GiB");
}

// Where copies in chunk i must end: its spare bytes are for the scans.
static char *chunkend(size_t i) {
  return chunks[i].memory.get() + chunks[i].size - spare;
}

// The chunk that holds the top of the arena, or -1 before the first. A
// chunk that was left takes no copies while it holds some (below), so the
// end of the arena may lie anywhere in it.
static size_t topchunk() {
  for (size_t i = std::min(lasttop, chunks.size() - 1); i != size_t(-1); i--)
    if (arenaend >= chunks[i].memory.get() && arenaend <= chunkend(i))
      return lasttop = i;
  return size_t(-1);
}

static size_t usedof(size_t i) {
  return i == topchunk() ? size_t(arenatop - chunks[i].memory.get())
                         : chunks[i].used;
}

// Calls f with the start and the body length of each copy in chunk i, in
// order.
template <typename F> static void eachcopy(size_t i, F f) {
  char *end = chunks[i].memory.get() + usedof(i);
  for (char *p = chunks[i].memory.get(); p < end;) {
    uint32_t length = lengthof(p + headersize);
    f(p, length);
    p += headersize + length + 1;
  }
}

// The number of loops running: one copy each.
static uint32_t runningloops() {
  uint32_t n = 0;
  for (size_t i = 0, top = topchunk(); i <= top && i < chunks.size(); i++)
    eachcopy(i, [&](char *, uint32_t) { n++; });
  return n;
}

// The arena leaves the top chunk for the next one. Its copies are counted
// once, and each is made to end the arena where it starts when its loop
// ends: until the last of them has ended, no copy goes there again, so the
// count stays true with no more than the ends taken off. Without that, a
// loop whose copy ended at the chunk's edge would send every loop inside it
// here, to count the chunk again each time.
static void leavechunk(size_t i) {
  chunk &c = chunks[i];
  c.used = size_t(arenatop - c.memory.get());
  if (!c.left) {
    c.left = true;
    // Sized once: grown a copy at a time, the list would leave pieces of
    // the heap behind that the next chunk could have come from.
    size_t copies = 0;
    eachcopy(i, [&](char *, uint32_t) { copies++; });
    c.counted.clear();
    c.counted.reserve(copies);
    uint64_t bodies = 0;
    eachcopy(i, [&](char *p, uint32_t length) {
      bodies += length;
      c.counted.push_back({size_t(p - c.memory.get()), bodies});
      setheaderfield(p + headersize, offsetof(header, chunkend), p);
    });
  }
  while (!c.counted.empty() && c.counted.back().first >= c.used)
    c.counted.pop_back();
  c.bodies = c.counted.empty() ? 0 : c.counted.back().second;
}

// Where the walk's copy of a loop body went, how long the body is, and
// whether it is an innermost loop: its body holds no "[".
struct pushed {
  char *copy;
  uint32_t len;
  bool innermost;
};

static inline pushed copybody(const char *text, const char *at);

// The top chunk has no room left for the body of the "[" at at: its header
// and its whole blocks. A chunk that was left and holds no copy any more is
// the arena's again, to its end, and the body is copied as at any "[".
// Else the body goes at the start of the next chunk: one kept from an
// earlier time if it is large enough, else a new one, with a block of room
// past the body where the limit allows, so that the same body fits there in
// whole blocks the next time. A top chunk that holds no copy is that next
// chunk itself, kept or made anew in its place: left behind empty, it would
// count for nothing against the limit and still take its memory. The arena
// stays in that chunk when the loop ends, so the loops after it start there
// without coming here again.
[[gnu::noinline]] static pushed pushslow(const char *text, const char *at) {
  size_t top = topchunk();
  bool emptytop = top != size_t(-1) && arenatop == chunks[top].memory.get();
  if (emptytop && chunks[top].left) {
    chunks[top].left = false;
    arenaend = chunkend(top);
    return copybody(text, at);
  }
  const char *body = at + 1;
  bool innermost;
  uint32_t len = scanbody<false>(body, nullptr, 0, innermost);
  // Copied here byte for byte, "]" included, never by whole blocks: a chunk
  // made to the last byte the bodies may still take then has no spare room
  // that a later copy could fill uncounted.
  size_t need = headersize + len + 1;
  size_t next = emptytop ? top : top + 1;
  size_t under = next - 1;
  if (!emptytop && top != size_t(-1))
    leavechunk(top);
  // Only body bytes count against the limit, the copy of a loop that will
  // not run included: it is made all the same.
  uint64_t below =
      under == size_t(-1) ? 0 : chunks[under].below + chunks[under].bodies;
  if (below + len > maxlive)
    toomuchlive(text, at);
  // No chunk holds more than the bodies may still take, so that the fast
  // path, which counts nothing, cannot pass the limit either: every copy
  // in a chunk takes its header and "]" besides its body.
  size_t budget = size_t(maxlive - below) + headersize + 1;
  if (next >= chunks.size() || chunks[next].size - spare < need ||
      chunks[next].size - spare > budget) {
    size_t grown = under == size_t(-1) ? minchunk
                                       : std::clamp(2 * chunks[under].room,
                                                    minchunk, maxgrowth);
    size_t room = std::min(grown, budget);
    size_t size = std::min(std::max(need + spare, room), budget) + spare;
    // Chunks past the top hold no live body.
    chunks.resize(next);
    chunks.push_back({allocate(size), size, 0, 0, room, false, {}, 0});
  }
  chunks[next].left = false;
  chunks[next].below = below;
  lasttop = next;
  arenatop = chunks[next].memory.get();
  arenaend = chunkend(next);
  char *copy = arenatop + headersize;
  std::memcpy(copy, body, len + 1);
  return {copy, len, false};
}

// A body longer than the first blocks, or one with loops inside it. Out of
// the walk, so that nothing the walk holds is kept across the scan.
[[gnu::noinline]] static pushed pushlong(const char *text, const char *at) {
  char *copy = arenatop + headersize;
  bool innermost;
  uint32_t len =
      scanbody<true>(at + 1, copy, size_t(arenaend - copy), innermost);
  if (len == noroom) [[unlikely]]
    return pushslow(text, at);
  return {copy, len, innermost};
}

// Scans the body of the "[" at at and copies it, and its "]", to the top of
// the arena, above the room for its header. Inline in the walk: reached at
// every "[".
[[gnu::always_inline]] static inline pushed copybody(const char *text,
                                                     const char *at) {
  // Before the first loop the arena is empty, and both its ends are null.
  if (size_t(arenaend - arenatop) >= headersize + firstblocks * blocksize)
      [[likely]] {
    char *copy = arenatop + headersize;
    bool innermost;
    uint32_t len = scanfirst(at + 1, copy, innermost);
    if (len != notfirst)
      return {copy, len, innermost};
    return pushlong(text, at);
  }
  return pushslow(text, at);
}

// The loop will run: its copy becomes part of the arena, under its header.
// A loop that does not run leaves the arena as it was.
[[gnu::always_inline]] static inline void pushbody(const char *text,
                                                   const char *at, pushed p) {
  setheader(p.copy, arenaend, originof(text) + uint32_t(at - text) + 1, p.len);
  arenatop = p.copy + p.len + 1;
}

// An innermost loop pushes nothing while it runs, so its copy can stay
// above the top of the arena, and its header needs only what an error in
// it reads: its place in the program text.
[[gnu::always_inline]] static inline void
markinnermost(const char *text, const char *at, pushed p) {
  setheaderfield(p.copy, offsetof(header, origin),
                 originof(text) + uint32_t(at - text) + 1);
}

// The arena as it was before the loop's copy was pushed, in the chunk that
// holds the copy. Returns the body's length.
static uint32_t popbody(const char *copy) {
  arenatop = const_cast<char *>(copy) - headersize;
  arenaend = chunkendof(copy);
  return lengthof(copy);
}

// Each loop running inside a running loop is a level of recursion, on a
// stack of the program's own, whatever the process's stack limit. It is
// sized for the program's deepest nest: a level takes at most levelbytes
// (measured on each build, with room to spare), stackmargin below the
// deepest is for the calls made there and the error path, and stacktop for
// what the system keeps at the top. Windows saves vector registers in each
// frame, and keeps the last pages of a stack for itself.
#ifdef SANITIZED
constexpr uint64_t levelbytes = 384, stackmargin = 64 << 10;
#elif defined(_WIN32)
constexpr uint64_t levelbytes = 256, stackmargin = 64 << 10;
#elif defined(__x86_64__)
constexpr uint64_t levelbytes = 96, stackmargin = 16 << 10;
#elif defined(__aarch64__)
constexpr uint64_t levelbytes = 112, stackmargin = 16 << 10;
#else
constexpr uint64_t levelbytes = 256, stackmargin = 16 << 10;
#endif
constexpr uint64_t stacktop = 8 << 10;

// A loop entered below stackfloor has no room for another level.
static uintptr_t stackfloor;
static uint64_t stacksize;

static void walkprogram();

// The thread starts as soon as its stack is made.
#ifdef _WIN32
static HANDLE walker;

// The system may make the stack larger than asked.
static DWORD WINAPI walkthread(void *) {
  ULONG_PTR low, high;
  GetCurrentThreadStackLimits(&low, &high);
  stackfloor = low + stackmargin;
  stacksize = high - low;
  walkprogram();
  return 0;
}

static bool trystack(uint64_t size) {
  walker = CreateThread(nullptr, SIZE_T(size), walkthread, nullptr,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return walker != nullptr;
}

static void waitforwalk() { WaitForSingleObject(walker, INFINITE); }
constexpr uint64_t leaststack = stacktop + stackmargin;
#else
static pthread_t walker;

static void *walkthread(void *) {
  walkprogram();
  return nullptr;
}

// Pages are taken only as the loops reach them. The lowest is a guard.
static bool trystack(uint64_t size) {
  size_t guard = size_t(sysconf(_SC_PAGESIZE));
  void *p = mmap(nullptr, guard + size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED)
    return false;
  mprotect(p, guard, PROT_NONE);
  stackfloor = uintptr_t(p) + guard + stackmargin;
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1); // a heap of its own would set aside 64 MiB
#endif
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0 ||
      pthread_attr_setstack(&attr, p, guard + size) != 0 ||
      pthread_create(&walker, &attr, walkthread, nullptr) != 0)
    outofmemory();
  return true;
}

static void waitforwalk() { pthread_join(walker, nullptr); }
static const uint64_t leaststack =
    std::max<uint64_t>(stacktop + stackmargin, PTHREAD_STACK_MIN);
#endif

// Where the address space has no room for the whole stack, it is halved
// while the error path keeps its margin.
static void makestack(uint32_t deepest) {
  stacksize =
      std::max(leaststack, stacktop + (deepest + 2) * levelbytes + stackmargin);
  for (; !trystack(stacksize); stacksize /= 2)
    if (stacksize / 2 < leaststack)
      outofmemory();
}

[[noreturn, gnu::noinline, gnu::cold]] static void stackfull(const char *text,
                                                             const char *at) {
  std::string message = "loops nested more than " +
                        std::to_string(runningloops()) +
                        " deep, the most that the " +
                        std::to_string(stacksize >> 10) + " KiB stack holds";
  failat(text, uint32_t(at - text), message.c_str());
}

[[noreturn, gnu::noinline, gnu::cold]] static void pastlast(const char *text,
                                                            const char *at) {
  failat(text, uint32_t(at - text),
         "tape head moved past the last cell (32767)");
}

[[noreturn, gnu::noinline, gnu::cold]] static void beforefirst(const char *text,
                                                               const char *at) {
  failat(text, uint32_t(at - text),
         "tape head moved before the first cell (0)");
}

// The walk jumps from each command straight to the next one's code through
// a table of 256 label addresses where the compiler has computed goto;
// elsewhere, and when the build asks for it, it is a switch in a loop. The
// commands' code is the same for both: only these macros differ.
#if defined(__GNUC__) && !defined(SWITCHWALK)
#define THREADEDWALK 1
#endif

// Both compilers work out each place a short run of remarks may end before
// testing for it. clang also merges the jumps that end the runs into one
// shared jump, which the processor predicts worse, and works out pc at the
// end of a run of moves from how far cellp went, keeping copies of both
// through the run for it. opaque stops all three; g++ does neither of the
// last two, and for g++ hidefromclang is empty. hidefromgcc is its
// counterpart.
#ifdef __clang__
#define hidefromclang(x) opaque(x)
#define hidefromgcc(x)
#else
#define hidefromclang(x)
#define hidefromgcc(x) opaque(x)
#endif

#ifdef THREADEDWALK
#define command(name, byte) op##name:
#define othercommand(name) op##name:
// A run goes on with the byte that ended it.
#define walkwith(byte)                                                         \
  do {                                                                         \
    size_t to = static_cast<unsigned char>(byte);                              \
    hidefromclang(to);                                                         \
    goto *dispatch[to];                                                        \
  } while (0)
#define walkto(p) goto *dispatch[static_cast<unsigned char>(*(p))]
#define nextcommand()                                                          \
  do {                                                                         \
    fuzzstep();                                                                \
    walkto(++pc);                                                              \
  } while (0)
#define walkhere() walkto(pc)
// The same, reading the byte at pc again rather than keeping the one a
// loop found there: held through the loop, it takes g++ a move a byte.
// clang reads it again anyway, and clang 14 given the asm here drops the
// copy of pc into the asm's register when the step over remarks ends in
// another one: the walk then goes on from the old place.
#define walkfresh()                                                            \
  do {                                                                         \
    hidefromgcc(pc);                                                           \
    walkto(pc);                                                                \
  } while (0)
#else
#define command(name, byte) case byte:
#define othercommand(name) default:
#define nextcommand()                                                          \
  {                                                                            \
    fuzzstep();                                                                \
    ++pc;                                                                      \
    continue;                                                                  \
  }
#define walkhere() continue
#define walkfresh() continue
#define walkwith(byte) continue
#endif

// A long run of remarks goes by a block at a time. The word scan's
// processors take four bytes a turn: comparing a word with nine bytes
// costs more than looking each byte up.
#ifdef BLOCKSCAN
template <bool endsinzero>
static inline const char *skipremarks(const char *p) {
  return skipremarksof<baseblock, endsinzero>(p);
}
#else
template <bool> static inline const char *skipremarks(const char *p) {
  for (;; p += 4) {
    fuzzstep();
    for (int k = 0; k < 4; k++)
      if (!iscomment(p[k]))
        return p + k;
  }
}
#endif

// The code of bfhandle jumps between labels, which pedantic C++ lacks.
#ifdef THREADEDWALK
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif

// The three walks, one function each from the same code: the whole
// program; the body copy of a loop that holds loops; and that of an
// innermost loop, whose walk never reaches a "[", so that it makes no call
// but on its cold paths and its loops leave the arena as it is.
enum class walk { program, loop, innermost };

// Where a loop's walk ended: its text and the current cell, whose value is
// then 0.
struct walkend {
  const char *text;
  unsigned char *cellp;
};

// Walks text from its start to its end, running each command: the whole
// program at the top level, where the terminator ends it and a "]" that no
// "[" claimed does nothing; a loop's body copy inside it, where the "]"
// that follows the copy ends each run of the body, and the walk goes back
// to the start while the current cell is not 0. The current cell comes in
// as cellp and its value, and goes out with the walk's end.
//
// Aligned in the source, so that where the walk's cases fall in the
// processor's fetch blocks does not depend on what the linker put before it.
// A build for measuring only may move it past that boundary (WALKSHIFT):
// the padding lies before the function's entry and never runs.
#ifdef WALKSHIFT
#define walkplacement gnu::patchable_function_entry(WALKSHIFT, WALKSHIFT)
#else
#define walkplacement
#endif
template <walk kind>
[[gnu::aligned(64), walkplacement]] static walkend
bfhandle(const char *text, const char *pc, unsigned char *cellp,
         unsigned char value) {
#ifdef THREADEDWALK
#define to(c)                                                                  \
  ((c) == '+'   ? &&opplus                                                     \
   : (c) == '-' ? &&opminus                                                    \
   : (c) == '>' ? &&opright                                                    \
   : (c) == '<' ? &&opleft                                                     \
   : (c) == '.' ? &&opout                                                      \
   : (c) == ',' ? &&opin                                                       \
   : (c) == '[' ? &&opopen                                                     \
   : (c) == ']' ? &&opclose                                                    \
   : (c) == 0   ? &&opend                                                      \
                : &&opnone)
#define to4(c) to(c), to(c + 1), to(c + 2), to(c + 3)
#define to16(c) to4(c), to4(c + 4), to4(c + 8), to4(c + 12)
#define to64(c) to16(c), to16(c + 16), to16(c + 32), to16(c + 48)
  static const void *const dispatchtable[256] = {to64(0), to64(64), to64(128),
                                                 to64(192)};
  // Where no call forces the table's address into a register that lasts,
  // g++ for 64-bit ARM works it out again before every jump; held in an
  // asm's register, it is worked out once.
  const void *const *dispatch = dispatchtable;
  opaque(dispatch);
#undef to64
#undef to16
#undef to4
#undef to
#endif
  // The current cell's place and value live in registers: the tape is
  // brought up to date only when the head moves.
#ifdef THREADEDWALK
  walkto(pc);
#else
  for (;;) {
    switch (static_cast<unsigned char>(*pc)) {
#endif
  // A run of one command is taken one command at a time, by a loop that
  // jumps back while the next byte is the same: a branch that the processor
  // predicts far better than the jump to the next command's code.
  command(plus, '+') {
    char next;
    do {
      fuzzstep();
      ++value;
    } while ((next = *++pc) == '+');
    walkwith(next);
  }
  command(minus, '-') {
    char next;
    do {
      fuzzstep();
      --value;
    } while ((next = *++pc) == '-');
    walkwith(next);
  }
  command(right, '>') {
    char next;
    *cellp = value;
    do {
      fuzzstep();
      if (cellp == cell + cellcount - 1) [[unlikely]]
        pastlast(text, pc);
      ++cellp;
      hidefromclang(pc);
    } while ((next = *++pc) == '>');
    value = *cellp;
    walkwith(next);
  }
  command(left, '<') {
    char next;
    *cellp = value;
    do {
      fuzzstep();
      if (cellp == cell) [[unlikely]]
        beforefirst(text, pc);
      --cellp;
      hidefromclang(pc);
    } while ((next = *++pc) == '<');
    value = *cellp;
    walkwith(next);
  }
  // A run of "." is counted and appended at once, out of line with the
  // full buffer's flush: only the head's place and the place in the text
  // are held across that call, the cell's value going through the tape.
  command(out, '.') {
    // The innermost walk makes no call: it takes each "." alone, and when
    // the buffer is full it leaves the rest of its loop to the general
    // walk, which goes on from here.
    if constexpr (kind == walk::innermost) {
      if (value != 0) {
        if (outlen == bfoutsize) [[unlikely]]
          return bfhandle<walk::loop>(text, pc, cellp, value);
        bfout[outlen++] = char(value);
      }
      nextcommand();
    }
    char next = pc[1];
    if (value != 0) {
      if (outlen == bfoutsize || next == '.') [[unlikely]] {
        *cellp = value;
        pc = putrun(pc, value);
        value = *cellp;
        nextcommand();
      }
      bfout[outlen++] = char(value);
    } else {
      while (next == '.') {
        fuzzstep();
        next = *(++pc + 1);
      }
    }
    // The byte stored to bfout cannot be the next command.
    fuzzstep();
    ++pc;
    walkwith(next);
  }
  command(in, ',') {
    // Nor does it read input, which would keep inpos in a register of its
    // own through the walk.
    if constexpr (kind == walk::innermost)
      return bfhandle<walk::loop>(text, pc, cellp, value);
    value = inpos < bfinsize ? static_cast<unsigned char>(bfin[inpos++]) : 0;
    nextcommand();
  }
  // The body is scanned and copied at every arrival; only a loop that runs
  // takes a level of the stack and a place in the arena. The stack check
  // comes before the scan, so that nothing is held across it.
  command(open, '[') {
    // An innermost loop's walk never comes here.
    if constexpr (kind != walk::innermost) {
      if (value == 0) {
        pc += copybody(text, pc).len + 1;
        nextcommand();
      }
      // The frame's own address costs no stack slot.
      if (uintptr_t(__builtin_frame_address(0)) < stackfloor) [[unlikely]]
        stackfull(text, pc);
      pushed p = copybody(text, pc);
      if (p.innermost) {
        markinnermost(text, pc, p);
        pc += p.len + 1;
        cellp = bfhandle<walk::innermost>(p.copy, p.copy, cellp, value).cellp;
      } else {
        pushbody(text, pc, p);
        walkend end = bfhandle<walk::loop>(p.copy, p.copy, cellp, value);
        cellp = end.cellp;
        pc += popbody(end.text) + 1;
      }
      value = 0;
    }
    nextcommand();
  }
  command(close, ']') {
    if constexpr (kind != walk::program) {
      fuzzstep();
      if (value == 0)
        return {text, cellp};
      pc = text;
      walkhere();
    }
    nextcommand();
  }
  command(end, 0) {
    if constexpr (kind == walk::program) {
      cur = int32_t(cellp - cell);
      return {text, cellp};
    }
    nextcommand();
  }
  // Remarks and line ends come in runs. The short ones, a line end and an
  // indent, are looked up a byte at a time; longer ones are stepped over a
  // block at a time.
  othercommand(none) {
    fuzzstep();
    if (!iscomment(pc[1])) {
      opaque(pc);
      pc += 1;
    } else if (!iscomment(pc[2])) {
      opaque(pc);
      pc += 2;
    } else if (!iscomment(pc[3])) {
      opaque(pc);
      pc += 3;
    } else {
      pc = skipremarks<kind == walk::program>(pc + 4);
      // The step read the byte there last: no need to read it again.
      walkhere();
    }
    walkfresh();
  }
#ifndef THREADEDWALK
}
}
#endif
}

#ifdef THREADEDWALK
#pragma GCC diagnostic pop
#endif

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
    uint32_t textpos = uint32_t(to - programbuffer - headersize);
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

// The file's length, or -1 when seeking cannot tell it.
static int64_t filelength(std::FILE *f) {
#ifdef _WIN32
  // There a long has 32 bits.
  if (_fseeki64(f, 0, SEEK_END) != 0)
    return -1;
  int64_t size = _ftelli64(f);
#else
      if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
      int64_t size = std::ftell(f);
#endif
  std::rewind(f);
  return size;
}

// There are no options, but whoever asks for help or the version, naming
// no file there is, is answered.
static void answerquestion(const char *path) {
  std::string answer;
  if (std::strcmp(path, "--help") == 0)
    answer = std::string(usage) + about;
  else if (std::strcmp(path, "--version") == 0)
    answer = "interpreter " INTERPRETERVERSION "\n";
  else
    return;
  writeout(answer.data(), answer.size());
  std::exit(0);
}

[[noreturn]] static void cannotread(const char *path) {
  std::string reason = programname + ": " + std::strerror(errno);
  // The program takes no options; whoever tried one is told so.
  if (path[0] == '-') {
    report(reason);
    std::fputs(usage, stderr);
    std::exit(1);
  }
  fail(reason);
}

#ifdef _WIN32
// The name as the system holds it, UTF-16, which may be no valid Unicode:
// the file is opened by that, so that any name Windows can hold opens, and
// always its own file. programpath, in UTF-8, tells a question such as
// --help from a name, and programname shows the name in messages.
static std::wstring widepath;

static std::FILE *openprogram(const char *) {
  return _wfopen(widepath.c_str(), L"rb");
}
#else
    static std::FILE *openprogram(const char *path) {
      return std::fopen(path, "rb");
    }
#endif

// Grown by realloc: large blocks then move by remapping, not by copying.
static void growprogrambuffer(size_t capacity) {
  void *grown = std::realloc(programbuffer, capacity);
  if (grown == nullptr)
    outofmemory();
  programbuffer = static_cast<char *>(grown);
}

// Reads the whole file, to its end whatever its size seemed to be, so pipes
// work and a file that grows cannot overflow anything. It is read a piece
// at a time and each piece's zero bytes are dropped before the next; the
// buffer grows with the bytes kept, up to the file's length, so that a file
// of mostly zeros takes little memory.
static void loadprogram(const char *path) {
  std::FILE *f = openprogram(path);
  if (f == nullptr) {
    int reason = errno;
    answerquestion(path);
    errno = reason;
    cannotread(path);
  }
  std::string toolarge = programname + ": program file is larger than 1 GiB";
  constexpr size_t maxcapacity = headersize + maxprogram + 1 + spare;
  constexpr size_t piece = size_t(1) << 20;
  int64_t size = filelength(f);
  // Refused unread; but what seeks like a huge file may be something that
  // cannot be read at all, such as a directory.
  if (size > 0 && uint64_t(size) > maxprogram) {
    if (std::fgetc(f) == EOF && std::ferror(f))
      cannotread(path);
    fail(toolarge);
  }
  std::clearerr(f);
  size_t wholefile =
      size > 0 ? headersize + size_t(size) + 1 + spare : maxcapacity;
  size_t capacity = std::min(wholefile, headersize + (1 << 16) + spare);
  growprogrambuffer(capacity);
  size_t used = headersize;
  size_t fileread = 0;
  for (;;) {
    if (capacity - used <= spare) {
      // Past its length a file that grows goes on doubling.
      capacity = std::min(capacity * 2,
                          capacity < wholefile ? wholefile : maxcapacity);
      growprogrambuffer(capacity);
    }
    char *at = programbuffer + used;
    size_t got = std::fread(at, 1, std::min(capacity - used - spare, piece), f);
    if (got == 0)
      break;
    fileread += got;
    if (fileread > maxprogram)
      fail(toolarge);
    used = size_t(dropzeros(at, at, got) - programbuffer);
  }
  if (std::ferror(f))
    cannotread(path);
  std::fclose(f);
  char *text = programbuffer;
  std::memset(text, 0, headersize);
  std::memset(text + used, 0, spare);
  program = text + headersize;
  programlen = uint32_t(used - headersize);
}

// Every "[" must have its "]", and nesting must stay under the ceiling.
// Notes whether the text holds a ","; returns the deepest nest.
static uint32_t checkbrackets() {
  uint32_t depth = 0;
  uint32_t deepest = 0;
  uint32_t outermost = 0;
  uint32_t toodeep = UINT32_MAX;
  // The terminator and the spare bytes after the text hold no brackets.
  for (uint32_t i = 0; i < programlen; i += blocksize) {
    readsinput = readsinput || hascomma(program + i);
    if (!hasbracket(program + i))
      continue;
    for (uint32_t k = i; k < i + blocksize; k++) {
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
  if (std::ferror(stdin))
    fail(std::string("standard input: ") + std::strerror(errno));
  if (c != EOF)
    std::ungetc(c, stdin);
}

// What the thread of the loops runs, to the end of the process: main only
// waits for it.
static void walkprogram() {
  if (readsinput)
    readinput();
  running = true;
  bfhandle<walk::program>(program, program, cell, 0);
  writeout(bfout, outlen);
  std::exit(0);
}

static int run(int argc, char **argv) {
#ifdef _WIN32
  // The bytes go in and out as they are, line feeds included.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::set_new_handler(outofmemory);
#ifdef SCANAVX2ONLY
  if (!__builtin_cpu_supports("avx2"))
    fail("this build needs a processor with AVX2");
#elif defined(SCANAVX2)
      wide = __builtin_cpu_supports("avx2");
#endif
  programpath = argv[1];
  programname = shown(programpath);
  loadprogram(programpath);
  makestack(checkbrackets());
  waitforwalk();
  return 0;
}

#ifdef _WIN32
// UTF-8 for messages, which then show as typed on a console that shows
// UTF-8; a lone surrogate shows as U+FFFD.
static std::string utf8(const wchar_t *wide) {
  int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(std::max(n, 1)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The narrow arguments main gets are in the system's ANSI code page, which
// cannot hold every name, however the program was built: the arguments are
// taken from the system's own UTF-16 command line.
int main(int, char **) {
  int argc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wargv == nullptr)
    outofmemory();
  static std::vector<std::string> args;
  static std::vector<char *> argv;
  for (int i = 0; i < argc; i++)
    args.push_back(utf8(wargv[i]));
  for (auto &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (argc > 1)
    widepath = wargv[1];
  return run(argc, argv.data());
}
#else
    int main(int argc, char **argv) { return run(argc, argv); }
#endif
