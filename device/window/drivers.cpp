/*
 * Answers questions about SDL's video drivers and the machine from the environment, the file
 * system and a live renderer. Nothing is cached: the environment is read again on each call, so a
 * changed SDL_VIDEODRIVER or DISPLAY changes the answers. A variable set to an empty string counts
 * as unset.
 */
#include "device/window/drivers.h"

#include <SDL_opengl.h>

#include <cstdlib>

#if defined(__linux__)
#include <sys/stat.h>
#endif

namespace device::window {

bool user_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool driver_allowed(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == '\0') return true;
  bool named = false;
  // Names are compared whole, so "x11" is not found in a list that holds only "x11vnc".
  for_each_driver(asked, [&](std::string_view name) { named = named || name == driver; });
  return named;
}

bool x11_will_be_tried() { return user_set("DISPLAY") && driver_allowed("x11"); }

bool x11_tried_before_wayland() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == '\0') return true;
  bool x11 = false;
  bool wayland_first = false;
  for_each_driver(asked, [&](std::string_view name) {
    x11 = x11 || name == "x11";
    // Wayland counts as first only while x11 has not come up yet: "wayland,x11" gives false,
    // "x11,wayland" true, and "wayland" alone false because x11 stays unset.
    wayland_first = wayland_first || (name == "wayland" && !x11);
  });
  return x11 && !wayland_first;
}

bool is_invisible_driver(std::string_view name) {
  return !user_set("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy");
}

bool has_own_pixels(std::string_view driver) { return driver == "x11" || driver == "offscreen" || driver == "dummy"; }

bool sleeps_in_event_wait(std::string_view driver) {
  return driver == "x11" || driver == "wayland" || driver == "windows" || driver == "cocoa";
}

bool may_have_gpu() {
#if defined(__linux__)
  struct stat st {};
  return stat("/dev/dri", &st) == 0;
#else
  return true;
#endif
}

bool draws_on_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer that cannot be described counts as drawing on the processor, which makes
  // choose_presenter give it up.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::string_view(info.name) == "software") return true;
  if (!std::string_view(info.name).starts_with("opengl")) return false;
  // SDL's OpenGL renderers leave their context current, so GL can name its renderer.
  const auto get_string = reinterpret_cast<decltype(&glGetString)>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
  // Without a name there is no evidence of software drawing, so the renderer passes as a GPU one.
  if (name == nullptr) return false;
  const std::string_view gl_renderer(reinterpret_cast<const char*>(name));
  for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader"}) {
    // A substring search, since GL's name usually carries details after it, as in "llvmpipe (LLVM
    // ...)".
    if (gl_renderer.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace device::window
