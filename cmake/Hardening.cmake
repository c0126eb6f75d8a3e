# Builds that look for faults rather than ship: the sanitizers, the device fuzzer, and
# the compile database that clang-tidy and cppcheck read. `make test` uses them through
# build-asan (see docs/testing.md, "Hardening").

# clang-tidy and cppcheck see every file with the flags it is built with.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(ORBIFLUX_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORBIFLUX_FUZZ "Build the device fuzzer, fuzz/device_fuzz (needs clang's libFuzzer)" OFF)

if(ORBIFLUX_SANITIZE)
  # Every report ends the program with an error, so no finding passes as a warning.
  set(ORBIFLUX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ORBIFLUX_SANITIZER_FLAGS})
  add_link_options(${ORBIFLUX_SANITIZER_FLAGS})
  # The standard library's own bounds checks (operator[], front(), back() and the like).
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
