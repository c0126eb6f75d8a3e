// Start-up and shutdown of the graphics interface: result codes, their texts, and the
// state a successful start-up leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/tool_controls.h"
#include "device/display.h"
#include "device/graphics.h"

namespace {

// Checks the text for each known code and the fallback for codes without a text of their own.
TEST(Startup, MessageTable) {
  struct Case {
    int code;
    const char* text;
  };
  // The fallback prints the code as an unsigned 16-bit number: -15 becomes 65536 - 15 = 65521. The
  // last row passes 65534 itself, which must not be taken for -2 although both have the same low
  // 16 bits.
  const Case cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-14, "Invalid font number"},
      {-15, "Graphics error (65521)"},
      {-16, "Invalid Printer Initialize"},
      {-17, "Printer Module Not Linked"},
      {-18, "Invalid File Version Number"},
      {-19, "Graphics error (65517)"},
      {1, "Graphics error (1)"},
      {-32768, "Graphics error (32768)"},
      {65536 - 2, "Graphics error (65534)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(grapherrormsg(c.code), c.text) << "code " << c.code;
}

// A display that cannot be opened, for the failure path.
class BrokenDisplay final : public device::Display {
 public:
  // The given code is what open() will return, so a test can choose how start-up fails.
  explicit BrokenDisplay(GraphResult code) : code_(code) {}
  GraphResult open() override { return code_; }
  bool delay(const device::Canvas&, int) override { return true; }
  void close() override {}

 private:
  GraphResult code_;
};

// A failed open must show up twice: written over the caller's driver variable and held for
// graphresult.
TEST(Startup, FailureGivesTheCodeInDriverAndResult) {
  for (const int code : {-2, -5, -10}) {
    device::install_display(std::make_unique<BrokenDisplay>(static_cast<GraphResult>(code)));
    int driver = 0;
    int mode = 7;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, code);
    EXPECT_EQ(graphresult(), code);
    // Reading the result clears it, so the order of these two reads matters.
    EXPECT_EQ(graphresult(), 0) << "the result resets once read";
    line(0, 0, 10, 10);  // drawing without graphics is refused, and harmless
    EXPECT_EQ(graphresult(), -1);
  }
}

// Driver 0 asks for detection. The mode starts at -99, a value initgraph must overwrite, so
// finding 2 there proves it was set.
TEST(Startup, SuccessDetectsVgaHighResolution) {
  device::install_display(std::make_unique<device::HeadlessDisplay>());
  int driver = 0;
  int mode = -99;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), 0);
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
  closegraph();
}

// Driver 3 is refused as hardware not detected. Driver 9 is accepted as a driver, but mode 0 is
// refused because the high-resolution mode is 2.
TEST(Startup, AskingForAnotherDriverOrModeFails) {
  int driver = 3;
  int mode = 0;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), -2);
  driver = 9;
  mode = 0;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), -10);
}

// The first session leaves a colour, a line width and pixels behind; the second must show none of
// them.
TEST(Startup, ReopeningStartsAfresh) {
  device::install_display(std::make_unique<device::HeadlessDisplay>());
  int driver = 0;
  int mode = 0;
  initgraph(&driver, &mode, "");
  setcolor(4);
  setlinestyle(0, 0, 3);
  line(0, 0, 100, 0);
  closegraph();
  device::install_display(std::make_unique<device::HeadlessDisplay>());
  // The first start-up wrote 9 and 2 into these variables, so this call names its driver and mode
  // outright instead of detecting them.
  initgraph(&driver, &mode, "");
  EXPECT_EQ(device::screen().at(50, 0), 0) << "a new start-up clears the screen";
  line(0, 10, 100, 10);
  EXPECT_EQ(device::screen().at(50, 10), 15) << "and restores the default colour";
  EXPECT_EQ(device::screen().at(50, 11), 0) << "and the 1-pixel line";
  closegraph();
}

}  // namespace
