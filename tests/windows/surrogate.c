/* Runs the program named by the first argument on swap<U+D800>.bf, a file
   name holding a lone surrogate, which no UTF-8 command line can carry,
   and exits with its exit status. A program that converts its arguments
   to UTF-8 on the way in would open swap<U+FFFD>.bf instead. */
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 2)
    return 2;
  wchar_t command[1024];
  swprintf(command, 1024, L"\"%ls\" swap\xD800.bf", argv[1]);
  STARTUPINFOW start = {sizeof start};
  PROCESS_INFORMATION process;
  if (!CreateProcessW(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &start,
                      &process))
    return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}
