// The show in a native Win32 window, on Windows, where there is no SDL: the display opens
// the window, waits and closes it, and under the player shows a picture, waits for the
// viewer and shows the player's status. The picture and the player's timeline are
// drawn by device/picture/ and player/view/ into the window's own pixels
// (window_pixels.h), and GDI copies the rectangles that changed to the window: no
// scaling by GDI, so every canvas pixel is an exact block of the scale, crisp at any DPI
// (the program declares itself per-monitor DPI aware in its manifest, so the window
// counts in physical pixels).
//
// A wait puts the picture on view at once, then sleeps on the window's messages, so that
// a close or a key is answered within it, and sleeps the last stretch to the deadline
// (wait.h). A close ends the show as the device does for any display (status 130).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "device/change_tracker.h"
#include "device/console.h"
#include "device/display.h"
#include "device/viewer_display.h"
#include "device/win32/keys.h"
#include "device/win32/shared.h"
#include "device/win32/wait.h"
#include "device/windows_api.h"
#include "device/win32/window_pixels.h"

namespace device::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OrbifluxWindow";

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The system's text for an error code, on one line.
std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '.')) {
    line.pop_back();
  }
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

class Win32Display final : public ViewerDisplay {
 public:
  // shown: the window comes on view as it opens; a look at the display keeps it hidden.
  explicit Win32Display(bool shown = true) : shown_(shown) {}
  ~Win32Display() override { close(); }
  Win32Display(const Win32Display&) = delete;
  Win32Display& operator=(const Win32Display&) = delete;

  GraphResult open() override;
  bool delay(const Canvas& canvas, int ms) override;
  void close() override;
  void continue_at(std::int64_t show_ms) override { next_show_ms_ = show_ms; }

  void show(const Canvas& canvas) override;
  Command wait(Clock::time_point until) override;
  void set_status(const PlayerStatus& status) override;

  // Why the last open failed, for --check-display.
  const std::string& failure() const { return failure_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  void key(const KeyPress& press);
  void pump();                          // every message waiting
  bool sleep_until(Clock::time_point until, bool commands);
  void present();                       // the changes since the last present
  void resized();
  void send(const Rect& r);
  void toggle_fullscreen();
  void take_screenshot();
  PlayerView& player();

  const bool shown_;
  std::string failure_;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  std::optional<FineTimer> timer_;
  bool closed_ = false;
  WindowPixels pixels_;
  ChangeTracker changes_;
  const Canvas* on_view_ = nullptr;
  bool fullscreen_ = false;
  WINDOWPLACEMENT windowed_{};  // where the window was before fullscreen
  LONG windowed_style_ = 0;
  std::optional<PlayerView> player_;
  std::optional<Command> command_;  // taken from the view by a wait, for it to return

  // Without the player, the show time for a screenshot's name: the wait in progress
  // began at show time wait_ms_ when wall time was wait_began_, for wait_length_ms_.
  std::int64_t next_show_ms_ = 0;
  std::int64_t wait_ms_ = 0;
  int wait_length_ms_ = 0;
  Clock::time_point wait_began_;
};

GraphResult Win32Display::open() {
  failure_.clear();
  closed_ = false;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    failure_ = "no window class can be registered (" + system_message(GetLastError()) +
               "): play the show in a Windows session with a desktop";
    return GraphResult::not_detected;
  }

  // The largest whole multiple of 640 x 480 that fits the desktop's work area with a
  // margin, or the scale the viewer asked for, centred in it.
  const WindowChoice choice = chosen_window();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const bool have_monitor = GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor) != 0;
  const RECT work = have_monitor ? monitor.rcWork : RECT{0, 0, Canvas::width, Canvas::height};
  const int work_w = work.right - work.left;
  const int work_h = work.bottom - work.top;
  const int scale = choice.scale > 0 ? choice.scale : opening_scale(work_w, work_h);
  constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  RECT frame{0, 0, Canvas::width * scale, Canvas::height * scale};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  window_ = CreateWindowExW(0, kClassName, L"Orbiflux", kStyle, work.left + (work_w - w) / 2,
                            work.top + std::max(0, (work_h - h) / 2), w, h, nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    failure_ = "no window can be made here (" + system_message(GetLastError()) +
               "): play the show in a Windows session with a desktop";
    return GraphResult::not_detected;
  }
  dc_ = GetDC(window_);
  timer_.emplace();
  on_view_ = nullptr;
  next_show_ms_ = 0;
  changes_.forget();
  resized();
  if (choice.fullscreen) toggle_fullscreen();
  if (shown_) {
    ShowWindow(window_, SW_SHOWNORMAL);
    const Canvas black;
    on_view_ = &black;
    present();
    on_view_ = nullptr;
  }
  return GraphResult::ok;
}

void Win32Display::close() {
  if (window_ == nullptr) return;
  player_.reset();
  command_.reset();
  on_view_ = nullptr;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ReleaseDC(window_, dc_);
  // Closed by the viewer, the window goes with the program, which ends right after:
  // destroying it would wait, under wine without a window manager, 2 s for one to
  // confirm it withdrawn. At the show's end it goes before the farewell line is printed.
  if (!closed_) DestroyWindow(window_);
  window_ = nullptr;
  dc_ = nullptr;
  timer_.reset();
}

LRESULT CALLBACK Win32Display::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Display*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, w, l);
  return self->handle(message, w, l);
}

LRESULT Win32Display::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE: closed_ = true; return 0;  // the show ends; the window goes with it
    case WM_ERASEBKGND: return 1;             // every pixel is the picture's or its black
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window_, &paint);
      const RECT& r = paint.rcPaint;
      send({r.left, r.top, r.right - r.left, r.bottom - r.top});
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_SIZE:
      if (w != SIZE_MINIMIZED) {
        resized();
        present();
      }
      return 0;
    case WM_GETMINMAXINFO: {
      // As the SDL window: no smaller than the picture itself at scale 1.
      RECT frame{0, 0, Canvas::width, Canvas::height};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE, 0);
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      if (!fullscreen_) info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* r = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool repeat = (l & (LPARAM{1} << 30)) != 0;
      const bool alt = (l & (LPARAM{1} << 29)) != 0;
      key({KeyPress::Source::key, static_cast<unsigned>(w), repeat, alt, (GetKeyState(VK_CONTROL) & 0x8000) != 0});
      // Alt+Enter and F10 would otherwise open the window menu, with a beep.
      if (message == WM_SYSKEYDOWN && w != VK_F4) return 0;
      return DefWindowProcW(window_, message, w, l);
    }
    case WM_CHAR: {
      const bool repeat = (l & (LPARAM{1} << 30)) != 0;
      key({KeyPress::Source::character, static_cast<unsigned>(w), repeat, false, (GetKeyState(VK_CONTROL) & 0x8000) != 0});
      return 0;
    }
    case WM_SYSCHAR: return 0;  // no beep for Alt+Enter
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (player_) player_->activity();
      break;
    case WM_LBUTTONDOWN:
      // Client coordinates are pixels, the timeline's: the program is DPI aware.
      if (player_) player_->click(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
      return 0;
    case WM_SETCURSOR:
      if (fullscreen_ && LOWORD(l) == HTCLIENT) {
        SetCursor(nullptr);  // no pointer over the picture in fullscreen
        return TRUE;
      }
      break;
    default: break;
  }
  return DefWindowProcW(window_, message, w, l);
}

void Win32Display::key(const KeyPress& press) {
  const KeyMeaning meaning = meaning_of(press);
  switch (meaning.what) {
    case KeyMeaning::What::toggle_fullscreen: toggle_fullscreen(); break;
    case KeyMeaning::What::screenshot: take_screenshot(); break;
    case KeyMeaning::What::control:
      if (player_) player_->control(meaning.control);
      break;
    case KeyMeaning::What::none: break;
  }
}

void Win32Display::pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Sleeps to `until`: on the window's messages, handling each as it comes, while more
// than the last stretch is left, then the last stretch without looking at them. What
// comes in that stretch (a couple of milliseconds) waits for the next look: a look at
// the messages costs a round trip to the window system, which past the deadline would
// make the wait late. Returns false as soon as the viewer closed the window; under the
// player (`commands`), also as soon as the viewer gave a command.
bool Win32Display::sleep_until(Clock::time_point until, bool commands) {
  for (;;) {
    pump();
    if (commands && player_ && !command_) command_ = player_->next();
    if (closed_ || command_) return false;
    // Less than a millisecond over the last stretch is no message wait: it would time
    // out at once, again and again.
    if (until - Clock::now() <= kFinalStretch + std::chrono::milliseconds(1)) {
      sleep_to(until);
      return true;
    }
    sleep_for_messages(until - kFinalStretch);
  }
}

bool Win32Display::delay(const Canvas& canvas, int ms) {
  wait_began_ = Clock::now();
  const Clock::time_point deadline = wait_began_ + std::chrono::milliseconds(ms);
  wait_ms_ = next_show_ms_;
  wait_length_ms_ = ms;
  next_show_ms_ += ms;
  on_view_ = &canvas;
  present();
  return sleep_until(deadline, false) && !closed_;
}

void Win32Display::present() {
  if (on_view_ == nullptr) return;
  const Overlay* overlay = player_ ? player_->overlay() : nullptr;
  for (const Rect& r : pixels_.update(*on_view_, changes_.update(*on_view_), overlay)) send(r);
  GdiFlush();
}

void Win32Display::resized() {
  RECT client{};
  GetClientRect(window_, &client);
  pixels_.resize(client.right - client.left, client.bottom - client.top);
  changes_.forget();
  if (player_) player_->resize(pixels_.width(), pixels_.height());
}

// Copies rectangle r of the window's pixels to the window, whole rows of the buffer
// handed over as a DIB of their own that starts at r's top row.
void Win32Display::send(const Rect& r) {
  const int x = std::clamp(r.x, 0, pixels_.width());
  const int y = std::clamp(r.y, 0, pixels_.height());
  const int w = std::min(r.x + r.w, pixels_.width()) - x;
  const int h = std::min(r.y + r.h, pixels_.height()) - y;
  if (w <= 0 || h <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels_.width();
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc_, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), x, 0, 0, static_cast<UINT>(h),
                    pixels_.row(y), &info, DIB_RGB_COLORS);
}

// Borderless over the whole monitor, and back to the window as it was.
void Win32Display::toggle_fullscreen() {
  if (!fullscreen_) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) == 0) return;
    windowed_.length = sizeof windowed_;
    GetWindowPlacement(window_, &windowed_);
    windowed_style_ = GetWindowLongW(window_, GWL_STYLE);
    fullscreen_ = true;
    SetWindowLongW(window_, GWL_STYLE, windowed_style_ & ~static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    const RECT& m = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    fullscreen_ = false;
    SetWindowLongW(window_, GWL_STYLE, windowed_style_);
    SetWindowPlacement(window_, &windowed_);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

void Win32Display::show(const Canvas& canvas) {
  player();
  on_view_ = &canvas;
  present();
}

Command Win32Display::wait(Clock::time_point until) {
  player();
  sleep_until(until, true);
  if (closed_) return {Command::Kind::close, 0};
  const Command command = command_.value_or(Command{});
  command_.reset();
  return command;
}

void Win32Display::set_status(const PlayerStatus& status) {
  const PlayerView::Changed changed = player().set_status(status);
  if (changed.title) SetWindowTextW(window_, wide(player_->title()).c_str());
  if (changed.overlay) present();
}

PlayerView& Win32Display::player() {
  if (!player_) {
    player_.emplace();
    player_->resize(pixels_.width(), pixels_.height());
  }
  return *player_;
}

// The canvas on view, named by the show time on view now, at the window's scale. It
// happens within the wait, whose deadline stays: a slow disk makes only this wait late.
void Win32Display::take_screenshot() {
  if (on_view_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  std::int64_t show_ms = 0;
  if (player_) {
    show_ms = player_->show_ms_at(now);
  } else {
    const auto into = std::chrono::floor<std::chrono::milliseconds>(now - wait_began_).count();
    show_ms = show_ms_into_wait(wait_ms_, wait_length_ms_, into);
  }
  const Saved saved =
      save_screenshot(*on_view_, std::max(1, pixels_.layout().scale), show_ms, pictures_folder(pictures_env()));
  std::fprintf(stderr, "%s\n", saved.line.c_str());
}

}  // namespace
}  // namespace device::win32

namespace device {

std::unique_ptr<Display> make_platform_display() { return std::make_unique<win32::Win32Display>(); }

DisplayCheck check_display() {
  prepare_console();
  win32::Win32Display display(false);
  if (display.open() != GraphResult::ok) return {false, "orbiflux: " + display.failure()};
  display.close();
  return {true, "orbiflux: the show's window opens on this desktop"};
}

}  // namespace device
