#pragma once
// Why a platform or link call failed: the one way those calls report a
// failure. An object that failed keeps the reason of its latest failure, as
// a serial-port library keeps its last error (SerialPort::LastFailure,
// FtdiDeviceList::LastFailure, ...); a free function gives it back, alone or
// in a Result beside what it made. Callers that want to say what went wrong
// read it; the window shows none of it.

#include <string>
#include <string_view>

namespace vpo::platform {

enum class FailureKind {
  None,
  NoSuchDevice,      // nothing answers to that name here
  Busy,              // held by another program
  PermissionDenied,  // this user may not open it (the text says which group may)
  NotASerialPort,    // a file, another kind of device, or a terminal that is no serial line
  CheckFailed,       // what must be known before a port is opened could not be found out
  LibraryMissing,    // a support library, or an entry point of it, is missing
  ListFailed,        // a device list call failed
  LineFailed,        // a read or write on an open port failed (hung up, unplugged)
  OutOfRange,        // an index outside its range: a port text of fewer than 4 characters
  BadPortName,       // a port text that names no port
  NoAnswer,          // the instrument stopped answering
  WriteFailed,       // output could not be written (a full disk, a closed pipe)
  OutOfResources,    // the process or the system ran out of descriptors, memory or threads:
                     // nothing is known about the device, it may well be there
  Other,
};

struct Failure {
  FailureKind kind = FailureKind::None;
  std::string text;  // one line of UTF-8 for people: what failed and why

  explicit operator bool() const { return kind != FailureKind::None; }
};

// What a free function that makes something gives back: the thing, or (with
// `value` left as it was made, empty) why it could not be made.
template <typename T>
struct Result {
  T value{};
  Failure failure;
};

// A stable word for scripts ("busy", "permission-denied", ...); "" for None.
constexpr std::string_view FailureName(FailureKind kind) {
  switch (kind) {
    case FailureKind::None:
      return "";
    case FailureKind::NoSuchDevice:
      return "no-such-device";
    case FailureKind::Busy:
      return "busy";
    case FailureKind::PermissionDenied:
      return "permission-denied";
    case FailureKind::NotASerialPort:
      return "not-a-serial-port";
    case FailureKind::CheckFailed:
      return "check-failed";
    case FailureKind::LibraryMissing:
      return "library-missing";
    case FailureKind::ListFailed:
      return "list-failed";
    case FailureKind::LineFailed:
      return "line-failed";
    case FailureKind::OutOfRange:
      return "out-of-range";
    case FailureKind::BadPortName:
      return "bad-port-name";
    case FailureKind::NoAnswer:
      return "no-answer";
    case FailureKind::WriteFailed:
      return "write-failed";
    case FailureKind::OutOfResources:
      return "out-of-resources";
    case FailureKind::Other:
      return "other";
  }
  return "other";
}

}  // namespace vpo::platform
