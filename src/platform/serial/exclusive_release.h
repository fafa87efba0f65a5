#pragma once
// Linux only (the serial port's Linux backend): exclusive use of a terminal
// (TIOCEXCL) belongs to the terminal, not to the descriptor, so a port left
// exclusive when the process ends stays so until the terminal goes away, and
// every later open by a normal user fails with EBUSY. The port gives it back
// when it is closed; these calls make every signal that ends the process
// give it back too (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM,
// SIGPIPE, SIGSEGV, SIGABRT, the real-time signals, ...: those whose default
// action is to end the process, or to end it with a core dump), for every
// port held at that moment, whichever thread holds it. SIGKILL cannot be
// caught: the next open of the port clears what it left (serial_port.h).
// Nor can a handler run on a thread whose stack has overflowed unless the
// thread has an alternate signal stack.

namespace vpo::platform {

// `fd` is about to be made exclusive: a signal from now on gives it back.
// The first call installs the handlers; a signal that the process ignores
// stays ignored, and every other one then does what it did before.
void WatchExclusivePort(int fd);

// `fd` is no longer exclusive (or never became so).
void UnwatchExclusivePort(int fd);

}  // namespace vpo::platform
