// Serial ports on Windows: the communications calls on a port handle.
#include <windows.h>

#include "platform/serial/serial_port.h"
#include "platform/windows_error.h"

namespace vpo::platform {

// The port's state behind the handle. The handle is INVALID_HANDLE_VALUE whenever the port is
// closed. A DCB whose DCBlength is 0 means no GetState has succeeded since Open; SetState relies
// on that.
struct SerialPort::Native {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DCB dcb{};  // what the latest GetState read; written back with 4 fields changed
  Failure failure;
};

namespace {

// Sorts the error that CreateFileA left into a FailureKind. Missing names become NoSuchDevice,
// refusals become Busy, and shortages become OutOfResources. Any code not listed falls through to
// Other, with the system's text for it.
Failure OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return {FailureKind::NoSuchDevice, "no such port"};
    // A port that another program has open is refused with "access denied":
    // the share mode is 0 on both sides.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return {FailureKind::Busy, "the port is busy (held by another program)"};
    // Nothing is known about the port: this process or the system is short.
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return {FailureKind::OutOfResources,
              "the system is short of resources (Windows error " + std::to_string(error) + ")"};
    default:
      return {FailureKind::Other, "cannot be opened: " + WindowsErrorText(error)};
  }
}

}  // namespace

// native_ is always allocated here, so the other methods dereference it without a check.
SerialPort::SerialPort() : native_(std::make_unique<Native>()) {}
// Releases the handle, so a destroyed port does not keep the device held.
SerialPort::~SerialPort() {
  Close();
}

bool SerialPort::IsOpen() const {
  return native_->handle != INVALID_HANDLE_VALUE;
}

const Failure& SerialPort::LastFailure() const {
  return native_->failure;
}

// Always the same empty string. It is static so the returned reference stays valid after the call.
const std::string& SerialPort::LastNote() const {
  static const std::string none;  // the system itself keeps a port to one program at a time
  return none;
}

bool SerialPort::Open(std::string_view name) {
  // Closes any previous handle first, so calling Open on an open port replaces that port instead
  // of leaking its handle.
  Close();
  const std::string path(name);
  // Read and write, share mode 0 (no sharing), existing port, blocking I/O.
  native_->handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Zeroing the DCB marks that nothing has been read from this handle. SetState then reads the new
  // port's state rather than writing back fields cached from the previous port.
  native_->dcb = DCB{};
  // GetLastError is read straight after CreateFileA, before another call can change it. A success
  // clears any earlier failure.
  native_->failure = IsOpen() ? Failure{} : OpenFailure(GetLastError());
  return IsOpen();
}

bool SerialPort::PurgeInput() {
  // Discards bytes that were received but not yet read. It returns false on a closed port and
  // records no failure.
  return IsOpen() && PurgeComm(native_->handle, PURGE_RXCLEAR) != FALSE;
}

// Records the last Windows error under `why` and always returns false. That lets a caller write
// `ok || LineFailed(...)`.
bool SerialPort::LineFailed(const char* why) {
  native_->failure = {FailureKind::LineFailed, std::string(why) + ": " + WindowsErrorText(GetLastError())};
  return false;
}

void SerialPort::Close() {
  if (!IsOpen()) return;
  CloseHandle(native_->handle);
  native_->handle = INVALID_HANDLE_VALUE;
}

// DCBlength must be set before GetCommState is called. The whole DCB is cached so that SetState
// can write back every other field unchanged. On failure, neither `dcb` nor the cache changes, and
// no failure is recorded.
bool SerialPort::GetState(SerialDcb& dcb) {
  DCB state{};
  state.DCBlength = sizeof(DCB);
  if (!IsOpen() || !GetCommState(native_->handle, &state)) return false;
  native_->dcb = state;
  dcb.BaudRate = state.BaudRate;
  dcb.ByteSize = state.ByteSize;
  dcb.Parity = state.Parity;
  dcb.StopBits = state.StopBits;
  return true;
}

bool SerialPort::SetState(const SerialDcb& dcb) {
  if (!IsOpen()) return false;
  // Every field but these four goes back as GetCommState reported it.
  if (native_->dcb.DCBlength == 0) {
    SerialDcb ignored;
    if (!GetState(ignored)) return false;
  }
  DCB state = native_->dcb;
  state.DCBlength = sizeof(DCB);
  state.BaudRate = dcb.BaudRate;
  state.ByteSize = dcb.ByteSize;
  state.Parity = dcb.Parity;
  state.StopBits = dcb.StopBits;
  // If SetCommState fails, the cache keeps the state last read or applied, so the next call starts
  // from that.
  if (!SetCommState(native_->handle, &state)) return false;
  native_->dcb = state;
  return true;
}

bool SerialPort::GetTimeouts(SerialTimeouts& timeouts) {
  COMMTIMEOUTS t{};
  if (!IsOpen() || !GetCommTimeouts(native_->handle, &t)) return false;
  timeouts.ReadIntervalTimeout = t.ReadIntervalTimeout;
  timeouts.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
  timeouts.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
  timeouts.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
  timeouts.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
  return true;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) return false;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
  t.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
  t.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
  t.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
  t.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
  return SetCommTimeouts(native_->handle, &t) != FALSE;
}

// A read that ends by timeout succeeds with 0 bytes. So true with *bytesRead 0 means nothing
// arrived; false means closed or failed.
bool SerialPort::ReadByte(uint8_t* byte, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!IsOpen()) return false;
  DWORD got = 0;
  const BOOL ok = ReadFile(native_->handle, byte, 1, &got, nullptr);
  *bytesRead = got;
  // LineFailed runs only when ReadFile fails.
  return ok != FALSE || LineFailed("a read failed");
}

bool SerialPort::WriteByte(const uint8_t* byte, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  if (!IsOpen()) return false;
  DWORD put = 0;
  const BOOL ok = WriteFile(native_->handle, byte, 1, &put, nullptr);
  *bytesWritten = put;
  return ok != FALSE || LineFailed("a write failed");
}

// Returns the name unchanged; Open passes that same string to CreateFileA.
std::string SerialDevicePath(std::string_view portName) {
  return std::string(portName);
}

bool SerialPortsHaveDevicePaths() {
  return false;
}

}  // namespace vpo::platform
