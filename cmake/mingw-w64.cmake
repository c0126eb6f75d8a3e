# Windows x64 programs built on Linux with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
# the posix flavour, whose std::thread and std::mutex work, and everything linked
# statically, so that orbiflux.exe needs only the DLLs every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORBIFLUX_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ORBIFLUX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORBIFLUX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORBIFLUX_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 tree only, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORBIFLUX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time in the PE header, so that two builds of one commit are the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# The tests run under wine (tests/win32/), found on the host.
find_program(ORBIFLUX_WINE NAMES wine wine64)
if(ORBIFLUX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBIFLUX_WINE})
endif()
