// What each key means to the Win32 window and the player, as the SDL window reads them.
#include "device/win32/keys.h"

#include <gtest/gtest.h>

namespace {

using device::Command;
using device::win32::KeyMeaning;
using device::win32::KeyPress;
namespace vk = device::win32::vk;
using What = KeyMeaning::What;
using Kind = Command::Kind;
using Source = KeyPress::Source;

// One row of the table: a press and the meaning expected of it. The name also ends the test's own
// name, so it must be unique and hold only letters, digits and underscores.
struct KeyCase {
  const char* name;
  KeyPress press;
  What what;
  // A filler for rows that expect no control: the test compares this field only when `what` is
  // control. A control row that leaves it out would expect timeout.
  Kind control = Kind::timeout;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace;
// without it a failure would show the row as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, MeanWhatTheyMeanInTheSdlWindow) {
  const KeyCase& c = GetParam();
  const KeyMeaning m = meaning_of(c.press);
  EXPECT_EQ(m.what, c.what);
  // The row's expectation decides, not the result, so a control that comes back as something else
  // fails both checks.
  if (c.what == What::control) {
    EXPECT_EQ(m.control, c.control);
  }
}

// The flags are positional: the third argument is alt here but ctrl in typed(), so Ctrl+F5 needs
// key(vk::f5, false, false, true).
constexpr KeyPress key(unsigned code, bool repeat = false, bool alt = false, bool ctrl = false) {
  return {Source::key, code, repeat, alt, ctrl};
}
// Alt is always false for a character.
constexpr KeyPress typed(char16_t c, bool repeat = false, bool ctrl = false) {
  return {Source::character, c, repeat, false, ctrl};
}

// Rows in pairs pin down the modifiers and repeats: a held Right still gives forward, while a held
// Space gives none, so one long press pauses once.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    testing::Values(
        KeyCase{"F11", key(vk::f11), What::toggle_fullscreen},
        KeyCase{"AltEnter", key(vk::enter, false, true), What::toggle_fullscreen},
        KeyCase{"EnterAlone", key(vk::enter), What::none},
        KeyCase{"HeldF11", key(vk::f11, true), What::none},
        KeyCase{"F12", key(vk::f12), What::screenshot},
        KeyCase{"CtrlF5", key(vk::f5, false, false, true), What::screenshot},
        KeyCase{"F5Alone", key(vk::f5), What::none},
        KeyCase{"Space", key(vk::space), What::control, Kind::pause},
        KeyCase{"HeldSpace", key(vk::space, true), What::none},
        KeyCase{"Left", key(vk::left), What::control, Kind::back},
        KeyCase{"HeldRightRepeats", key(vk::right, true), What::control, Kind::forward},
        KeyCase{"CtrlLeft", key(vk::left, false, false, true), What::none},
        KeyCase{"PageUp", key(vk::page_up), What::control, Kind::previous_chapter},
        KeyCase{"PageDown", key(vk::page_down), What::control, Kind::next_chapter},
        KeyCase{"Home", key(vk::home), What::control, Kind::start},
        KeyCase{"End", key(vk::end), What::control, Kind::end},
        KeyCase{"Comma", typed(u','), What::control, Kind::previous_wait},
        KeyCase{"HeldPeriodRepeats", typed(u'.', true), What::control, Kind::next_wait},
        KeyCase{"Bracket", typed(u'['), What::control, Kind::slower},
        KeyCase{"HeldBracket", typed(u']', true), What::none},
        KeyCase{"CtrlBracket", typed(u']', false, true), What::none},
        // A letter typed is nothing, and a key's code read as a character is not the key:
        // VK_PRIOR (Page Up) is 0x21, the code of '!'.
        KeyCase{"Letter", typed(u'a'), What::none},
        KeyCase{"Exclamation", typed(u'!'), What::none}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
