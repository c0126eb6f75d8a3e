#pragma once
// The console around the show: the standard streams and the one key it may read
// (getch, in graphics.h). Each platform has its own, in console_PLATFORM.cpp, which the
// build links beside the platform's display backend.

namespace device {

// Makes the standard streams fit for the few lines the show writes and the one key it
// may read. On POSIX systems a closed one is opened on the null device, so that no file
// the program opens later takes its place, and writing to a pipe nobody reads fails
// like any other write instead of ending the program; in a browser, what is printed
// goes to the page at once. Called before anything is printed.
void prepare_console();

}  // namespace device
