// Serial ports on Linux: terminal devices opened non-blocking, held
// exclusively (given back on a signal too: exclusive_release.h), read with
// poll on the monotonic clock.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/serial/com_port_name.h"
#include "platform/serial/exclusive_release.h"
#include "platform/serial/serial_port.h"
#include "platform/serial/system_console.h"
#include "platform/serial/system_files.h"
#include "platform/serial/terminal_users.h"
#include "platform/serial/tty_device_check.h"
#include "platform/serial/uucp_lock.h"

#ifndef TIOCGEXCL
#define TIOCGEXCL _IOR('T', 0x40, int)
#endif

namespace vpo::platform {

struct SerialPort::Native {
  int fd = -1;
  bool exclusive = false;  // this object set TIOCEXCL and gives it back
  termios tio{};           // what the latest GetState read
  bool haveTio = false;
  SerialTimeouts timeouts{};  // a Linux terminal has no time-outs of its own
  Failure failure;
  std::string note;  // what the latest open could not make sure of, or did besides

  // Keeps why an open failed; returns false.
  bool Refuse(Failure why) {
    failure = std::move(why);
    return false;
  }

  // Takes over `fd`, opened and locked, and makes it exclusive.
  void Hold(int opened) {
    fd = opened;
    // Watched before the flag is set: a signal that comes in between still
    // finds the port and gives it back.
    WatchExclusivePort(fd);
    exclusive = ioctl(fd, TIOCEXCL) == 0;
    if (!exclusive) UnwatchExclusivePort(fd);
    haveTio = false;
    timeouts = SerialTimeouts{};
  }
};

namespace {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct SpeedEntry {
  speed_t code;
  uint32_t rate;
};
constexpr SpeedEntry kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

uint32_t RateOf(speed_t code) {
  for (const auto& s : kSpeeds)
    if (s.code == code) return s.rate;
  return 0;
}

bool CodeOf(uint32_t rate, speed_t* code) {
  for (const auto& s : kSpeeds)
    if (s.rate == rate) {
      *code = s.code;
      return true;
    }
  return false;
}

Failure BusyFailure() {
  return {FailureKind::Busy, "the port is busy (held by another program)"};
}

// The group that may open `node`, when its members may read and write it.
std::string GroupThatMayOpen(const struct stat& node) {
  if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(node.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return found->gr_name;
}

// The reason for an errno of stat or open, in words (the device is named by
// whoever shows it).
Failure ErrnoFailure(int error, const struct stat* node = nullptr) {
  switch (error) {
    case EACCES:
    case EPERM: {
      std::string text = "permission denied";
      if (const std::string group = node ? GroupThatMayOpen(*node) : std::string(); !group.empty())
        text += " (members of the group " + group + " may open it: sudo usermod -aG " + group +
                " $USER, then log in again)";
      return {FailureKind::PermissionDenied, text};
    }
    case EBUSY:
      return BusyFailure();
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return {FailureKind::NoSuchDevice, "no such device"};
    // A /dev/ttyS* node of a UART that is not fitted.
    case EIO:
      return {FailureKind::NoSuchDevice, "no such device (no hardware behind the port)"};
    // Nothing is known about the port: this process or the system is short.
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return {FailureKind::OutOfResources, std::strerror(error)};
    default:
      return {FailureKind::Other, std::strerror(error)};
  }
}

Failure CouldNotCheck(const std::string& device, const char* what, const Failure& why) {
  // A shortage stays one, so that a caller with more ports than room can
  // try this one again later.
  const FailureKind kind =
      why.kind == FailureKind::OutOfResources ? FailureKind::OutOfResources : FailureKind::CheckFailed;
  return {kind, "could not check whether " + device + " " + what + ": " + why.text};
}

// "open in cat, process 4242; picocom, process 77"
std::string OpenIn(const std::vector<TerminalUser>& users) {
  std::string text = "open in ";
  for (size_t i = 0; i < users.size(); ++i) {
    text += i == 0 ? "" : "; ";
    text += (users[i].name.empty() ? std::string("a program") : users[i].name) + ", process " +
            std::to_string(users[i].pid);
  }
  return text;
}

// The command name of a live process, "" when it cannot be read.
std::string ProgramName(long pid) {
  bool missing = false;
  Result<std::string> name = ReadSystemFile("/proc/" + std::to_string(pid) + "/comm", &missing);
  while (!name.value.empty() && name.value.back() == '\n') name.value.pop_back();
  return name.value;
}

// What was found out about the node at `device` before it is opened.
struct Inspection {
  Failure refusal;      // why it must not be opened; none when it may
  struct stat node {};  // as stat found it
  long ptyIndex = -1;   // its number under /dev/pts, for a pseudo-terminal
  std::string unseen;   // what the look at the processes could not see
};

// What the node at `device` is, and who uses it, decided before it is
// opened: opening some character devices has effects of its own, a terminal
// that is no serial line (the controlling terminal, a console, /dev/ptmx),
// the port that carries the system console and a port that another program
// uses must not be taken over, and a check that cannot be made refuses.
Inspection InspectNode(const std::string& device) {
  Inspection seen;
  struct stat& node = seen.node;
  if (stat(device.c_str(), &node) != 0) {
    seen.refusal = ErrnoFailure(errno);
    return seen;
  }
  if (!S_ISCHR(node.st_mode)) {
    seen.refusal = {FailureKind::NotASerialPort, "not a serial port (not a device)"};
    return seen;
  }
  const Result<TtyVerdict> verdict = ClassifyTtyDevice(node.st_rdev);
  if (verdict.failure) {
    seen.refusal = CouldNotCheck(device, "is a terminal in use", verdict.failure);
    return seen;
  }
  if (verdict.value.kind != TtyKind::SerialLine && verdict.value.kind != TtyKind::PseudoTerminal) {
    seen.refusal = {FailureKind::NotASerialPort, "not a serial port (" + verdict.value.what + ")"};
    return seen;
  }
  if (verdict.value.kind == TtyKind::PseudoTerminal) seen.ptyIndex = static_cast<long>(minor(node.st_rdev));

  const std::vector<std::string> names = TerminalNames(device, node.st_rdev);
  const Result<std::string> console = SystemConsoleEvidence(names, node.st_rdev);
  if (console.failure) {
    seen.refusal = CouldNotCheck(device, "carries the system console", console.failure);
    return seen;
  }
  if (!console.value.empty()) {
    seen.refusal = {FailureKind::NotASerialPort, SystemConsoleReason(console.value)};
    return seen;
  }

  const Result<PortLock> lock = LiveLock(LockFileNames(names, node));
  if (lock.failure) {
    seen.refusal = CouldNotCheck(device, "is locked by another program", lock.failure);
    return seen;
  }
  if (lock.value.pid != 0) {
    const std::string name = ProgramName(lock.value.pid);
    seen.refusal = {FailureKind::Busy, "the port is busy (locked by " + (name.empty() ? "" : name + ", ") +
                                           "process " + std::to_string(lock.value.pid) + ", in " +
                                           lock.value.file + ")"};
    return seen;
  }

  const TerminalUsers users = UsersOfTerminal(node.st_rdev, seen.ptyIndex);
  if (users.failure) {
    seen.refusal = CouldNotCheck(device, "is a terminal in use", users.failure);
    return seen;
  }
  // A shell's terminal, or a serial line with a login on it, belongs to its
  // session: bytes written there would go to the operator's shell.
  if (users.controllingPid != 0) {
    seen.refusal = {FailureKind::NotASerialPort, "not a serial port (the controlling terminal of session " +
                                                     std::to_string(users.controllingSession) + ", process " +
                                                     std::to_string(users.controllingPid) + ")"};
    return seen;
  }
  // A terminal program that opened the port without taking it exclusively
  // (cat, a terminal emulator, a modem manager) would get our bytes.
  if (!users.others.empty()) {
    seen.refusal = {FailureKind::Busy, "the port is busy (" + OpenIn(users.others) + ")"};
    return seen;
  }
  seen.unseen = users.unseen;
  return seen;
}

// Exclusive use (TIOCEXCL) belongs to the terminal: a program killed while
// it held the port (SIGKILL, which no handler sees) leaves it set for as
// long as anyone has the device open. Whether that is so now: nobody but
// this process, and the far end of a pseudo-terminal, has it open, and the
// look saw every process.
bool LeftExclusiveByAnEndedProgram(const std::string& device, const Inspection& seen, Failure* why) {
  const TerminalUsers users = UsersOfTerminal(seen.node.st_rdev, seen.ptyIndex);
  if (users.failure) {
    *why = CouldNotCheck(device, "is a terminal in use", users.failure);
    return false;
  }
  if (!users.others.empty()) {
    *why = {FailureKind::Busy, "the port is busy (held exclusively; " + OpenIn(users.others) + ")"};
    return false;
  }
  if (!users.unseen.empty()) {
    *why = {FailureKind::Busy,
            "the port is busy (held exclusively by a program that could not be seen, or left so "
            "by one that has ended: " +
                users.unseen + ")"};
    return false;
  }
  return true;
}

// Checks that `fd` is the node that was inspected and takes it for this
// process alone. None when it is held; the caller closes it otherwise.
Failure LockOpened(int fd, const std::string& device, const Inspection& seen, std::string* note) {
  // The node could have been replaced since it was looked at.
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_rdev != seen.node.st_rdev || !isatty(fd))
    return {FailureKind::NotASerialPort, "not a serial port (the device changed while it was opened)"};
  // No sharing: the advisory lock holds against every cooperating program,
  // root included; TIOCEXCL turns away plain opens by everyone but root. A
  // terminal that another program holds exclusively is busy for root too;
  // one left so by a program that has ended is cleared.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? BusyFailure() : ErrnoFailure(errno);
  int heldExclusively = 0;
  if (ioctl(fd, TIOCGEXCL, &heldExclusively) == 0 && heldExclusively != 0) {
    Failure why;
    if (!LeftExclusiveByAnEndedProgram(device, seen, &why)) return why;
    if (ioctl(fd, TIOCNXCL) != 0) return BusyFailure();
    *note = "a program that ended without giving the port back had left it exclusive; that was undone";
  }
  return {};
}

}  // namespace

SerialPort::SerialPort() : native_(std::make_unique<Native>()) {}
SerialPort::~SerialPort() {
  Close();
}

bool SerialPort::IsOpen() const {
  return native_->fd >= 0;
}

const Failure& SerialPort::LastFailure() const {
  return native_->failure;
}

const std::string& SerialPort::LastNote() const {
  return native_->note;
}

bool SerialPort::Open(std::string_view name) {
  Close();
  native_->failure = {};
  native_->note.clear();
  const std::string device = SerialDevicePath(name);
  if (device.empty() || device.find('\0') != std::string::npos)
    return native_->Refuse({FailureKind::NoSuchDevice, "no such port"});
  Inspection seen = InspectNode(device);
  if (seen.refusal) return native_->Refuse(std::move(seen.refusal));
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != EBUSY) return native_->Refuse(ErrnoFailure(error, &seen.node));
    // Exclusive, and only root may open it so: whose it is, or that the
    // program that made it so has ended.
    Failure why;
    if (!LeftExclusiveByAnEndedProgram(device, seen, &why)) return native_->Refuse(std::move(why));
    return native_->Refuse(
        {FailureKind::Busy,
         "the port is busy (left exclusive by a program that has ended; a run as root frees it)"});
  }
  std::string note;
  if (Failure failure = LockOpened(fd, device, seen, &note)) {
    close(fd);
    return native_->Refuse(std::move(failure));
  }
  native_->Hold(fd);
  if (!seen.unseen.empty())
    note += (note.empty() ? "" : "; ") +
            ("a program that has the port open may not have been seen: " + seen.unseen);
  native_->note = std::move(note);
  return true;
}

void SerialPort::Close() {
  if (native_->fd < 0) return;
  // Exclusive mode belongs to the terminal, not to this descriptor: give it
  // back, or the next open by anyone but root would be refused. Only a flag
  // that this object set is cleared. The flag goes before the slot, so that
  // a signal at any point in between still finds the port while it is
  // exclusive.
  if (native_->exclusive) {
    ioctl(native_->fd, TIOCNXCL);
    UnwatchExclusivePort(native_->fd);
  }
  close(native_->fd);  // also drops the flock
  native_->fd = -1;
  native_->exclusive = false;
  native_->haveTio = false;
}

bool SerialPort::PurgeInput() {
  if (!IsOpen()) return false;
  return tcflush(native_->fd, TCIFLUSH) == 0;
}

bool SerialPort::GetState(SerialDcb& dcb) {
  if (!IsOpen()) return false;
  termios tio{};
  if (tcgetattr(native_->fd, &tio) != 0) return false;
  native_->tio = tio;
  native_->haveTio = true;
  dcb.BaudRate = RateOf(cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      dcb.ByteSize = 5;
      break;
    case CS6:
      dcb.ByteSize = 6;
      break;
    case CS7:
      dcb.ByteSize = 7;
      break;
    default:
      dcb.ByteSize = 8;
      break;
  }
  dcb.Parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? 1 : 2) : 0;
  dcb.StopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
  return true;
}

bool SerialPort::SetState(const SerialDcb& dcb) {
  if (!IsOpen()) return false;
  termios tio = native_->tio;
  if (!native_->haveTio && tcgetattr(native_->fd, &tio) != 0) return false;

  speed_t speed{};
  if (!CodeOf(dcb.BaudRate, &speed)) return false;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);

  tcflag_t size = CS8;
  switch (dcb.ByteSize) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;
  switch (dcb.Parity) {
    case 0:
      tio.c_cflag &= ~(PARENB | PARODD);
      break;
    case 1:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      tio.c_cflag = (tio.c_cflag | PARENB) & ~PARODD;
      break;
    default:
      return false;
  }
  if (dcb.StopBits == 2)
    tio.c_cflag |= CSTOPB;
  else
    tio.c_cflag &= ~CSTOPB;
  tio.c_cflag |= CREAD;

  // A binary path, as a Windows port always is. Linux starts every terminal
  // with line editing, echo, CR/LF translation and XON/XOFF on, each of which
  // would eat or change data bytes. CRTSCTS, CLOCAL and HUPCL stay as found.
  tio.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;

  if (tcsetattr(native_->fd, TCSANOW, &tio) != 0) return false;
  native_->tio = tio;
  native_->haveTio = true;
  return true;
}

bool SerialPort::GetTimeouts(SerialTimeouts& timeouts) {
  if (!IsOpen()) return false;
  timeouts = native_->timeouts;
  return true;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) return false;
  native_->timeouts = timeouts;
  return true;
}

bool SerialPort::ReadByte(uint8_t* byte, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!IsOpen()) return false;
  const int fd = native_->fd;
  const int64_t limit = static_cast<int64_t>(native_->timeouts.ReadTotalTimeoutMultiplier) +
                        native_->timeouts.ReadTotalTimeoutConstant;
  const int64_t deadline = MonotonicMs() + limit;
  bool hungUp = false;
  for (;;) {
    const ssize_t n = read(fd, byte, 1);
    if (n == 1) {
      *bytesRead = 1;
      return true;
    }
    if (n == 0) return LineFailed("the line was hung up");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return LineFailed(std::strerror(errno));  // EIO: gone
    if (hungUp) return LineFailed("the line was hung up");

    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return true;  // timed out, no byte
    pollfd p{fd, POLLIN, 0};
    const int rc = poll(&p, 1, static_cast<int>(left));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return LineFailed(std::strerror(errno));
    }
    if (rc == 0) return true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
  }
}

bool SerialPort::WriteByte(const uint8_t* byte, uint32_t* bytesWritten) {
  *bytesWritten = 0;
  if (!IsOpen()) return false;
  const int fd = native_->fd;
  const int64_t deadline = MonotonicMs() + 1000;
  for (;;) {
    const ssize_t n = write(fd, byte, 1);
    if (n == 1) {
      *bytesWritten = 1;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return LineFailed(std::strerror(errno));
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return LineFailed("a write found no room for 1 s");
    pollfd p{fd, POLLOUT, 0};
    const int rc = poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno != EINTR) return LineFailed(std::strerror(errno));
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return LineFailed("the line was hung up");
  }
}

bool SerialPort::LineFailed(const char* why) {
  native_->failure = {FailureKind::LineFailed, why};
  return false;
}

std::string SerialDevicePath(std::string_view portName) {
  if (portName.starts_with("/")) return std::string(portName);
  const ComName com = ParseComName(WithoutDeviceNamespace(portName));
  if (com.form != ComName::Form::Numbered) return {};
  return "/dev/ttyS" + std::to_string(com.number - 1);
}

bool SerialPortsHaveDevicePaths() {
  return true;
}

}  // namespace vpo::platform
