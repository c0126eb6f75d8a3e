#pragma once

namespace device {

// Makes the standard streams safe for the few lines the show writes and the one key it
// may read: a closed one is opened on the null device, so that no file the program opens
// later takes its place, and writing to a pipe nobody reads fails like any other write
// instead of ending the program.
void prepare_console();

}  // namespace device
