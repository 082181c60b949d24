// yardstick: the textbook interpreter the benchmarks compare against.
// Not the product. Brackets are matched once at load into a table, then one
// switch loop walks the text; no folding of commands, no checks at run time.
// Same tape, prompt, input word and output rules as the interpreter.

#include <cstdint>
#include <cstdio>
#include <vector>

static unsigned char tape[32768];
static char input[262144];
static std::vector<char> output;

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  std::FILE *f = std::fopen(argv[1], "rb");
  if (!f)
    return 1;
  std::vector<char> prog;
  int c;
  bool reads = false;
  while ((c = std::getc(f)) != EOF)
    if (c != 0) {
      prog.push_back(char(c));
      reads |= c == ',';
    }
  std::fclose(f);

  std::vector<size_t> match(prog.size(), SIZE_MAX);
  std::vector<size_t> open;
  for (size_t i = 0; i < prog.size(); i++) {
    if (prog[i] == '[') {
      open.push_back(i);
    } else if (prog[i] == ']' && !open.empty()) {
      match[i] = open.back();
      match[open.back()] = i;
      open.pop_back();
    }
  }
  if (!open.empty())
    return 1;

  if (reads) {
    std::fputs("Input: ", stdout);
    std::fflush(stdout);
    if (std::scanf("%262143s", input) != 1)
      input[0] = 0;
  }

  size_t p = 0, in = 0;
  for (size_t pc = 0; pc < prog.size(); pc++) {
    switch (prog[pc]) {
    case '+':
      tape[p]++;
      break;
    case '-':
      tape[p]--;
      break;
    case '>':
      p++;
      break;
    case '<':
      p--;
      break;
    case '.':
      if (tape[p])
        output.push_back(char(tape[p]));
      break;
    case ',':
      tape[p] = in < sizeof input ? input[in++] : 0;
      break;
    case '[':
      if (!tape[p])
        pc = match[pc];
      break;
    case ']':
      if (tape[p] && match[pc] != SIZE_MAX)
        pc = match[pc];
      break;
    }
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  return 0;
}
