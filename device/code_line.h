#pragma once
// A line of code, as the compiler names it where a call is made: a defaulted parameter
// `CodeLine from = CodeLine::here()` is filled in with the caller's file and line, so the
// caller passes nothing. (The compiler's builtins do what std::source_location does, and
// every compiler the project builds with has them.)

namespace device {

struct CodeLine {
  const char* file = "";  // the path the compiler was given
  unsigned line = 0;      // 1-based; 0 for no line

#if ORBIFLUX_EXPLAIN
  static constexpr CodeLine here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return CodeLine{file, line};
  }
#else
  // Built without the page's panel, nothing asks where a call comes from: no line is kept.
  static constexpr CodeLine here() { return CodeLine{}; }
#endif
};

}  // namespace device
