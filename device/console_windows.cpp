// The console on Windows: one key read without echo from the console, or a byte from
// whatever standard input is instead.
//
// orbiflux.exe is a console program (the console subsystem), as the show was one on DOS:
// started from a prompt, the prompt waits for it, so its status is kept (130 after a
// close, 1 after a failed start-up) and its farewell line is printed where it was
// started, after the window has gone. A program of the windows subsystem would give
// the prompt back at once and print nowhere. Started on its own (a double click), it
// gets a console of its own, which would stand beside the show's window for nothing:
// that console is hidden at once, and shown only when there is a key to wait for, with
// the texts of a failed start-up on it.
#include <cstdio>

#include "device/console.h"
#include "device/graphics.h"

#include "device/windows_api.h"

namespace {

// The console that Windows made for this program alone, hidden; null when the program
// shares its console with the prompt that started it.
HWND g_own_console = nullptr;

// One key press from the console, without echo; -1 if the console gives none.
int read_console_key(HANDLE in) {
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  SetConsoleMode(in, 0);  // no echo, no line editing
  FlushConsoleInputBuffer(in);
  int key = -1;
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (ReadConsoleInputW(in, &record, 1, &read) == 0 || read == 0) break;
    if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    // Shift, Ctrl, Alt and the locks alone are not a key, as on DOS.
    if (k.wVirtualKeyCode == VK_SHIFT || k.wVirtualKeyCode == VK_CONTROL || k.wVirtualKeyCode == VK_MENU ||
        k.wVirtualKeyCode == VK_CAPITAL || k.wVirtualKeyCode == VK_NUMLOCK || k.wVirtualKeyCode == VK_SCROLL) {
      continue;
    }
    key = k.uChar.UnicodeChar != 0 ? k.uChar.UnicodeChar : 0;
    break;
  }
  SetConsoleMode(in, mode);
  return key;
}

}  // namespace

void device::prepare_console() {
  DWORD processes[2];
  // A console that holds this process alone was made for it.
  if (GetConsoleProcessList(processes, 2) == 1) {
    g_own_console = GetConsoleWindow();
    if (g_own_console != nullptr) ShowWindow(g_own_console, SW_HIDE);
  }
}

int getch() {
  std::fflush(stdout);
  if (g_own_console != nullptr) ShowWindow(g_own_console, SW_SHOWNORMAL);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode) != 0) return read_console_key(in);
  return std::getchar();
}
