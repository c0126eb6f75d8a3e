/*
 * Stands between the window and the player. Status and size changes redraw the overlay, which
 * exists only while the status is visible and the window has an area. Inputs wait in one queue in
 * order of arrival, and a click becomes a command only when next() takes it.
 */
#include "player/view/player_view.h"

namespace player::view {

using device::Command;
using device::PlayerStatus;
using device::picture::fit;

PlayerView::Changed PlayerView::set_status(const PlayerStatus& status) {
  Changed changed;
  changed.title = !has_status_ || status.title != status_.title;
  // The player sends a status only when something on view differs, so a timeline on
  // view (or one that was) is drawn again each time.
  changed.overlay = status.visible || overlay_.has_value();
  // The comparisons above need the old title and overlay, so both are replaced only after them.
  status_ = status;
  has_status_ = true;
  redraw();
  return changed;
}

bool PlayerView::resize(int width_px, int height_px) {
  if (width_px == width_px_ && height_px == height_px_) return false;
  width_px_ = width_px;
  height_px_ = height_px;
  // Worked out even with no timeline on view, since a later status draws with it.
  place_ = place_timeline(fit(width_px, height_px), height_px);
  redraw();
  return overlay_.has_value();
}

void PlayerView::redraw() {
  if (has_status_ && status_.visible && width_px_ > 0 && height_px_ > 0) {
    overlay_ = draw_timeline(status_, place_);
  } else {
    overlay_.reset();
  }
}

std::int64_t PlayerView::show_ms_at(Clock::time_point t) const {
  return status_.show_ms_at ? status_.show_ms_at(t) : status_.show_ms;
}

void PlayerView::activity() {
  // Only the newest entry absorbs a move: move, click, move stays three inputs, so the click keeps
  // its turn.
  if (inputs_.empty() || inputs_.back().click || inputs_.back().command.kind != Command::Kind::activity) {
    inputs_.push_back({{Command::Kind::activity, 0}});
  }
}

void PlayerView::control(Command::Kind kind) { inputs_.push_back({{kind, 0}}); }

void PlayerView::click(int x_px, int y_px) { inputs_.push_back({{}, true, x_px, y_px}); }

std::optional<Command> PlayerView::next() {
  if (inputs_.empty()) return std::nullopt;
  const Input in = inputs_.front();
  inputs_.pop_front();
  if (!in.click) return in.command;
  if (overlay_) {
    if (const std::optional<std::int64_t> ms = timeline_ms_at(place_, status_.length_ms, in.x_px, in.y_px)) {
      return Command{Command::Kind::seek, *ms};
    }
  }
  return Command{Command::Kind::activity, 0};
}

}  // namespace player::view
