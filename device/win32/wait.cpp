#include "device/win32/wait.h"

#include <algorithm>
#include <cstdint>

#include "device/windows_api.h"

// timeapi.h: in winmm.
#include <mmsystem.h>

namespace device::win32 {
namespace {

// NtDelayExecution sleeps for a span in 100 ns units, to the system timer's resolution;
// Sleep only takes whole milliseconds. ntdll is loaded in every process.
using NtDelay = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);

NtDelay nt_delay() {
  static const NtDelay delay = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr ? reinterpret_cast<NtDelay>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")))
                            : nullptr;
  }();
  return delay;
}

// A short sleep of the kernel ends some tens of microseconds after it was asked to: the
// steps before the last are asked to end this much before the deadline.
constexpr std::int64_t kStepMarginNs = 60'000;

void sleep_ns(std::int64_t ns) {
  if (const NtDelay delay = nt_delay()) {
    LARGE_INTEGER interval;
    interval.QuadPart = -std::max<std::int64_t>(ns / 100, 1);  // negative: relative
    delay(FALSE, &interval);
  } else {
    Sleep(static_cast<DWORD>(std::max<std::int64_t>(ns / 1'000'000, 1)));
  }
}

}  // namespace

FineTimer::FineTimer() : set_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
FineTimer::~FineTimer() {
  if (set_) timeEndPeriod(1);
}

bool sleep_for_messages(Clock::time_point until) {
  const Clock::duration left = until - Clock::now();
  if (left <= Clock::duration::zero()) return false;
  // Whole milliseconds, rounded down: the wait never passes until for a message wait
  // that the system timer rounds up.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  const DWORD timeout = static_cast<DWORD>(std::clamp<std::int64_t>(ms, 0, INFINITE - 1));
  return MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

void sleep_to(Clock::time_point until) {
  for (;;) {
    const std::int64_t left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    sleep_ns(left > kStepMarginNs + 20'000 ? left - kStepMarginNs : left);
  }
}

}  // namespace device::win32
