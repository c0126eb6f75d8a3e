#pragma once
#include <chrono>
#include <memory>
#include <string>

namespace device::window::x11 {

enum class ServerState {
  answers,  // a connection was made
  absent,   // nothing took the connection: no server there
  refuses,  // a server turned the connection down (Probe::reason says why)
  silent,   // it did not answer in time: stopped or hung
};

struct Probe {
  ServerState state = ServerState::absent;
  // With refuses: the server's own words, as its answer gave them (e.g. "Authorization
  // required, but no authorization protocol specified"), in one line.
  std::string reason;
  // The probe's connection, open while this is held (answers only). A server may reset
  // when its last client leaves (Xvfb and Xephyr do unless started with -noreset), and a
  // connection made while it resets can fail; held until SDL has connected, the probe
  // keeps the server from resetting in between.
  std::shared_ptr<void> connection;
};

// Connects to the X server that DISPLAY names and waits for its answer for at most
// limit. Xlib's own connect waits for ever on a server that was stopped (SIGSTOP) or
// hangs; here that connection is left waiting on a thread of its own, which closes it
// should it still come after the limit. What the X libraries write to standard error
// meanwhile (a refusal's reason) stays off the console.
Probe probe_server(std::chrono::milliseconds limit);

}  // namespace device::window::x11
