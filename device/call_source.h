#pragma once
// Where each call on the graphics interface comes from: the line of the show's code that
// made it and, for a call made inside one of the show's helpers, the lines that called
// the helper. The interface's entry points take the line as a defaulted parameter, so
// the show's code passes nothing; a helper names its caller by holding a CalledFrom
// while it runs.
#include <cstddef>
#include <string>
#include <string_view>

#include "device/code_line.h"

namespace device {

// How deep helpers may call helpers and still be named; deeper callers go unnamed.
inline constexpr std::size_t kMaxCallers = 8;

// One call's origin: the line that called the interface, and the callers of the helpers
// it ran in, innermost first (callers[0] called the helper that made the call).
struct CallSource {
  CodeLine at;
  const CodeLine* callers = nullptr;  // kept innermost last: read from the end
  std::size_t depth = 0;

  const CodeLine& caller(std::size_t k) const { return callers[depth - 1 - k]; }
};

// While one lives, every call made is also attributed to the line `from`, which called
// the helper that holds it. Scopes nest; each ends in the reverse order of its start.
#if ORBIFLUX_EXPLAIN
class CalledFrom {
 public:
  explicit CalledFrom(const CodeLine& from) noexcept;
  ~CalledFrom();
  CalledFrom(const CalledFrom&) = delete;
  CalledFrom& operator=(const CalledFrom&) = delete;
};
#else
// Built without the page's panel, no helper's caller is kept.
class CalledFrom {
 public:
  explicit CalledFrom(const CodeLine& /*from*/) noexcept {}
  CalledFrom(const CalledFrom&) = delete;
  CalledFrom& operator=(const CalledFrom&) = delete;
};
#endif

// The origin of a call made now by the line `at`, with the callers of the helpers running
// now; valid until the next helper starts or ends.
CallSource source_of(const CodeLine& at);

// The call's origin as the trace's source column gives it: each line as PATH:LINE, the
// path relative to the repository, the line that called the interface first, then each
// helper's caller after a '<' (e.g. include/veltrano.h:22<ORBIFLUX/ukko.cpp:75).
std::string source_text(const CallSource& source);
// Appends to out the trace line `line` (its text and its line break) with the call's
// origin in a column of its own: TEXT, a tab, the source text, the line break. The text
// escapes every byte below 0x20, so the tab can only be the column's.
void append_with_source(std::string& out, std::string_view line, const CallSource& source);
// A file of the build as a path relative to the repository; a file outside it as given.
std::string_view repository_path(const char* file);

}  // namespace device
