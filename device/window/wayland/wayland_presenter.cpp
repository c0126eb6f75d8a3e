#include "device/window/wayland/wayland_presenter.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace device::window::wayland {

SurfaceSize surface_size(int w, int h, int dw, int dh) {
  if (w > 0 && h > 0 && dw % w == 0 && dh % h == 0 && dw / w == dh / h && dw / w >= 1) return {dw, dh, dw / w};
  return {w, h, 1};
}

const wl_registry_listener ShmPresenter::kRegistryListener{&ShmPresenter::on_global, &ShmPresenter::on_global_remove};

// wl_compositor 4 for damage in buffer pixels; wl_shm 1 and wl_subcompositor 1 do.
void ShmPresenter::on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                             std::uint32_t version) {
  auto* self = static_cast<ShmPresenter*>(data);
  const std::string_view which(interface);
  if (which == wl_compositor_interface.name && version >= 4 && self->compositor_ == nullptr) {
    self->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_subcompositor_interface.name && self->subcompositor_ == nullptr) {
    self->subcompositor_ =
        static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  } else if (which == wl_shm_interface.name && self->shm_ == nullptr) {
    self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}

void ShmPresenter::on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_callback_listener ShmPresenter::kPingListener{&ShmPresenter::on_ping_answer};

void ShmPresenter::on_ping_answer(void* data, wl_callback* callback, std::uint32_t /*time*/) {
  auto* self = static_cast<ShmPresenter*>(data);
  wl_callback_destroy(callback);
  self->ping_ = nullptr;
}

ShmPresenter::ShmPresenter(wl_display* display, wl_surface* window) : display_(display), window_(window) {
  queue_ = wl_display_create_queue(display);
  wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (queue_ == nullptr || wrapper_ == nullptr) return;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
  registry_ = wl_display_get_registry(wrapper_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals come at once; the objects bound from them, and what those make, keep
  // to this queue.
  wl_display_roundtrip_queue(display, queue_);
}

ShmPresenter::~ShmPresenter() {
  if (ping_ != nullptr) wl_callback_destroy(ping_);
  slots_.clear();
  backing_.reset();
  if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (wrapper_ != nullptr) wl_proxy_wrapper_destroy(wrapper_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
  wl_display_flush(display_);
}

// A new size or place of the picture makes every buffer anew; a new size of the window
// its black backing. The sub-surface is made at the first present, after SDL has shown
// the window, so that it lies above everything the window has then.
bool ShmPresenter::take_geometry(const Geometry& g) {
  if (subsurface_ == nullptr) {
    surface_ = wl_compositor_create_surface(compositor_);
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, surface_, window_);
    // Drawn whenever the show has something new, not when the window is committed.
    wl_subsurface_set_desync(subsurface_);
    // The pointer goes through it to the window's own surface, where SDL expects it.
    wl_region* none = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
  }
  if (!have_geometry_ || g.surface != geometry_.surface || g.picture != geometry_.picture) {
    slots_.clear();
    if (!have_geometry_ || g.surface.scale != geometry_.surface.scale) {
      wl_surface_set_buffer_scale(surface_, g.surface.scale);
    }
    wl_region* opaque = wl_compositor_create_region(compositor_);
    wl_region_add(opaque, 0, 0, g.surface.width / g.surface.scale, g.surface.height / g.surface.scale);
    wl_surface_set_opaque_region(surface_, opaque);
    wl_region_destroy(opaque);
    geometry_.surface = g.surface;
    geometry_.picture = g.picture;
    have_geometry_ = true;
    report_all_ = true;
  }
  if (!backing_ || backing_->width() != g.window_w_px || backing_->height() != g.window_h_px) {
    backing_ = ShmBuffer::create(shm_, g.window_w_px, g.window_h_px, ShmBuffer::Access::black, &error_);
    if (!backing_) {
      error_ = "cannot make the window's " + std::to_string(g.window_w_px) + " x " + std::to_string(g.window_h_px) +
               " pixels: " + error_;
      return false;
    }
    wl_surface_attach(window_, backing_->buffer(), 0, 0);
    // In the surface's own units, which SDL chose; all of it, whatever they are.
    constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();
    wl_surface_damage(window_, 0, 0, kAll, kAll);
    commit_window_ = true;
    geometry_.window_w_px = g.window_w_px;
    geometry_.window_h_px = g.window_h_px;
  }
  return true;
}

bool ShmPresenter::present(const Canvas& canvas, std::span<const Span> changed, const Geometry& geometry) {
  wl_display_dispatch_queue_pending(display_, queue_);
  for (Slot& slot : slots_) slot.missed.add(changed);
  unreported_.add(changed);
  if (geometry.surface.width <= 0 || geometry.surface.height <= 0 || geometry.window_w_px <= 0 ||
      geometry.window_h_px <= 0) {
    return true;  // nothing to show on yet
  }
  if (!take_geometry(geometry)) return false;
  if (repaint_all_) {
    for (Slot& slot : slots_) slot.whole = true;
    report_all_ = true;
    commit_window_ = true;
    repaint_all_ = false;
  }
  if (report_all_ || !unreported_.empty() || overlay_unreported_) {
    Slot* slot = free_slot();
    if (slot == nullptr && !error_.empty()) return false;
    if (slot == nullptr && !behind_) behind_since_ = std::chrono::steady_clock::now();
    behind_ = slot == nullptr;
    if (slot != nullptr) {
      draw(*slot, canvas);
      wl_surface_attach(surface_, slot->buffer->buffer(), 0, 0);
      report_damage();
      wl_surface_commit(surface_);
      slot->buffer->attached();
      slot->drawn = ++commits_;
    }
  }
  if (commit_window_) {
    wl_surface_commit(window_);
    commit_window_ = false;
  }
  wl_display_flush(display_);
  return true;
}

bool ShmPresenter::behind() {
  wl_display_dispatch_queue_pending(display_, queue_);
  return behind_ && std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.buffer->busy(); });
}

bool ShmPresenter::unanswered(std::chrono::steady_clock::duration limit) {
  if (!behind_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (ping_ == nullptr) {
    // Once behind for a moment, and again a moment after each answer.
    if (now - behind_since_ < limit / 5 || now - ping_sent_ < limit / 5) return false;
    ping_ = wl_display_sync(wrapper_);
    wl_callback_add_listener(ping_, &kPingListener, this);
    ping_sent_ = now;
    wl_display_flush(display_);
    return false;
  }
  return now - ping_sent_ >= limit;
}

// The free buffer drawn most recently, which has the least to catch up on; or a new one
// while there are fewer than three.
ShmPresenter::Slot* ShmPresenter::free_slot() {
  Slot* best = nullptr;
  for (Slot& slot : slots_) {
    if (!slot.buffer->busy() && (best == nullptr || slot.drawn > best->drawn)) best = &slot;
  }
  if (best != nullptr || slots_.size() >= kMaxBuffers) return best;
  const SurfaceSize& s = geometry_.surface;
  auto buffer = ShmBuffer::create(shm_, s.width, s.height, ShmBuffer::Access::drawn, &error_);
  if (!buffer) {
    error_ = "cannot make the window's " + std::to_string(s.width) + " x " + std::to_string(s.height) +
             " pixels: " + error_;
    return nullptr;
  }
  slots_.emplace_back().buffer = std::move(buffer);
  return &slots_.back();
}

void ShmPresenter::draw(Slot& slot, const Canvas& canvas) const {
  const picture::Pixels32 out = slot.buffer->pixels();
  const picture::Placement& at = geometry_.picture;
  if (slot.whole && !slot.black) {
    const std::size_t pixels = static_cast<std::size_t>(slot.buffer->width()) * slot.buffer->height();
    std::memset(out.data, 0, pixels * sizeof(std::uint32_t));
  }
  if (at.scale < 1) {
    picture::draw_shrunk(canvas, palette_, at, out);
  } else if (slot.whole) {
    for (int y = 0; y < Canvas::height; ++y) picture::draw_span(canvas, {y, 0, Canvas::width}, palette_, at, out);
  } else {
    for (const Span& span : slot.missed.spans()) picture::draw_span(canvas, span, palette_, at, out);
  }
  // The overlay after the picture, which may have gone over it; a buffer drawn whole
  // holds none before.
  const picture::Layout layout{at.scale, {at.x, at.y, at.w, at.h}};
  const picture::Rect former = slot.whole ? picture::Rect{} : slot.overlaid;
  slot.overlaid = picture::put_overlay(overlay_, former, layout, canvas, picture::Format32{}, out, slot.buffer->width(),
                                      slot.buffer->height());
  slot.whole = false;
  slot.black = false;
  slot.missed.clear();
}

void ShmPresenter::damage(wl_surface* surface, const picture::Rect& r) {
  if (r.w > 0 && r.h > 0) wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
}

void ShmPresenter::report_damage() {
  const picture::Placement& at = geometry_.picture;
  if (report_all_) {
    wl_surface_damage_buffer(surface_, 0, 0, geometry_.surface.width, geometry_.surface.height);
  } else if (at.scale < 1) {
    wl_surface_damage_buffer(surface_, at.x, at.y, at.w, at.h);
  } else {
    const int k = at.scale;
    for (const Box& b : unreported_.boxes(kMaxDamageBoxes)) {
      wl_surface_damage_buffer(surface_, at.x + b.x0 * k, at.y + b.y0 * k, (b.x1 - b.x0) * k, (b.y1 - b.y0) * k);
    }
  }
  if (overlay_unreported_ && !report_all_) {
    // Where it was shows the picture again, where it is shows it.
    damage(surface_, reported_overlay_);
    if (overlay_ != nullptr && !(overlay_->at == reported_overlay_)) damage(surface_, overlay_->at);
  }
  reported_overlay_ = overlay_ != nullptr ? overlay_->at : picture::Rect{};
  overlay_unreported_ = false;
  unreported_.clear();
  report_all_ = false;
}

}  // namespace device::window::wayland
