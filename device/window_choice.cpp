/*
 * Holds one process-wide window choice; the last choose_window call wins.
 */
#include "device/display.h"

namespace device {
namespace {

WindowChoice choice;

}  // namespace

void choose_window(WindowChoice c) { choice = c; }
WindowChoice chosen_window() { return choice; }

}  // namespace device
