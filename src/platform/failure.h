#pragma once
// Why a platform call failed. The object that failed keeps the reason of its
// latest failure, as a serial-port library keeps its last error, so that a
// front-end that wants to can say what went wrong; the window shows none of
// it, and nothing else depends on it.

#include <string>
#include <string_view>

namespace vpo::platform {

enum class FailureKind {
  None,
  NoSuchDevice,      // nothing answers to that name here
  Busy,              // held by another program
  PermissionDenied,  // this user may not open it (the text says which group may)
  NotASerialPort,    // a file, another kind of device, or a terminal that is no serial line
  LibraryMissing,    // a support library, or an entry point of it, is missing
  ListFailed,        // a device list call failed
  LineFailed,        // a read or write on an open port failed (hung up, unplugged)
  Other,
};

struct Failure {
  FailureKind kind = FailureKind::None;
  std::string text;  // one line of UTF-8 for people: what failed and why

  explicit operator bool() const { return kind != FailureKind::None; }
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
    case FailureKind::LibraryMissing:
      return "library-missing";
    case FailureKind::ListFailed:
      return "list-failed";
    case FailureKind::LineFailed:
      return "line-failed";
    case FailureKind::Other:
      return "other";
  }
  return "other";
}

}  // namespace vpo::platform
