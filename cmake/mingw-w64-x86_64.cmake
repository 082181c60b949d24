# Cross build for 64-bit Windows with mingw-w64:
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
# The tests run on the build machine, against the .exe (see README).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
