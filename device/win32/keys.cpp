/*
 * Sorts one key press into a window action, a player command or nothing, keeping no state between
 * presses; the order of the modifier and repeat tests decides what a held key still does.
 */
#include "device/win32/keys.h"

namespace device::win32 {
namespace {

using Kind = Command::Kind;

KeyMeaning control(Kind kind) { return {KeyMeaning::What::control, kind}; }

KeyMeaning meaning_of_key(const KeyPress& key) {
  // Must come before the modifier test below, which would swallow Alt+Enter and Ctrl+F5; a held
  // F11 toggles once instead of flipping back and forth.
  if (!key.repeat) {
    if (key.code == vk::f11 || (key.code == vk::enter && key.alt)) return {KeyMeaning::What::toggle_fullscreen};
    if (key.code == vk::f12 || (key.code == vk::f5 && key.ctrl)) return {KeyMeaning::What::screenshot};
  }
  if (key.alt || key.ctrl) return {};
  switch (key.code) {
    case vk::left: return control(Kind::back);
    case vk::right: return control(Kind::forward);
    default: break;
  }
  // Left and Right have returned by now; a held Space must not alternate pause and resume.
  if (key.repeat) return {};
  switch (key.code) {
    case vk::space: return control(Kind::pause);
    case vk::page_up: return control(Kind::previous_chapter);
    case vk::page_down: return control(Kind::next_chapter);
    case vk::home: return control(Kind::start);
    case vk::end: return control(Kind::end);
    default: return {};
  }
}

KeyMeaning meaning_of_character(const KeyPress& key) {
  if (key.alt || key.ctrl) return {};
  switch (key.code) {
    case u',': return control(Kind::previous_wait);
    case u'.': return control(Kind::next_wait);
    default: break;
  }
  if (key.repeat) return {};
  switch (key.code) {
    case u'[': return control(Kind::slower);
    case u']': return control(Kind::faster);
    default: return {};
  }
}

}  // namespace

KeyMeaning meaning_of(const KeyPress& key) {
  // The source decides first because the numbers overlap: 0x25 is Left as a key but '%' as a
  // character.
  return key.source == KeyPress::Source::key ? meaning_of_key(key) : meaning_of_character(key);
}

}  // namespace device::win32
