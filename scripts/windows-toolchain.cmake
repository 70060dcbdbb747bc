# Cross-building the 64-bit Windows program on Debian with MinGW-w64 (the
# "-posix" compilers, whose standard library has std::thread). Libraries and
# headers are looked up only in the MinGW tree, never in the build system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HUBWEAVER_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HUBWEAVER_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HUBWEAVER_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HUBWEAVER_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${HUBWEAVER_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One executable with nothing to ship beside it: the C and C++ runtimes and the
# thread library are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 10 is the oldest system the program runs on.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE")
# ctest and the test discovery run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
