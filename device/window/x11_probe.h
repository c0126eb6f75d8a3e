#pragma once
#include <chrono>

namespace device::x11 {

enum class ServerState {
  answers,  // a connection was made
  refuses,  // no server there, or it turned the connection down
  silent,   // it did not answer in time: stopped or hung
};

// Connects to the X server that DISPLAY names and waits for its answer for at most
// limit. Xlib's own connect waits for ever on a server that was stopped (SIGSTOP) or
// hangs; here that connection is left waiting on a thread of its own.
ServerState probe_server(std::chrono::milliseconds limit);

}  // namespace device::x11
