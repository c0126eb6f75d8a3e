#pragma once
#include <chrono>
#include <memory>

namespace device::x11 {

enum class ServerState {
  answers,  // a connection was made
  refuses,  // no server there, or it turned the connection down
  silent,   // it did not answer in time: stopped or hung
};

struct Probe {
  ServerState state = ServerState::refuses;
  // The probe's connection, open while this is held (answers only). A server may reset
  // when its last client leaves (Xvfb and Xephyr do unless started with -noreset), and a
  // connection made while it resets can fail; held until SDL has connected, the probe
  // keeps the server from resetting in between.
  std::shared_ptr<void> connection;
};

// Connects to the X server that DISPLAY names and waits for its answer for at most
// limit. Xlib's own connect waits for ever on a server that was stopped (SIGSTOP) or
// hangs; here that connection is left waiting on a thread of its own, which closes it
// should it still come after the limit.
Probe probe_server(std::chrono::milliseconds limit);

}  // namespace device::x11
