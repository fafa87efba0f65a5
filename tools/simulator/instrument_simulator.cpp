#include "instrument_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

namespace vpo::sim {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor on the way out unless it was released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Sleeps until an absolute point of the monotonic clock (which is what
// steady_clock reads on Linux), without the drift of relative sleeps.
void SleepUntil(Clock::time_point when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace

InstrumentSimulator::InstrumentSimulator() {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("pipe2");
  try {
    OpenTerminal();
  } catch (...) {
    close(wake_[0]);
    close(wake_[1]);
    throw;
  }
}

InstrumentSimulator::~InstrumentSimulator() {
  Stop();
  CloseTerminal();
  close(wake_[0]);
  close(wake_[1]);
}

void InstrumentSimulator::OpenTerminal() {
  // Non-blocking: the simulator never waits for a host that reads nothing.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) ThrowErrno("posix_openpt");
  FdGuard masterGuard(master);
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
    ThrowErrno("pseudo-terminal set-up");

  // Holding the device side open keeps the terminal alive while the host
  // closes and reopens it; otherwise the master would see a hang-up (EIO)
  // between two opens.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) ThrowErrno(std::string("open ") + name);
  FdGuard slaveGuard(slave);

  // Raw before any host opens it. With the kernel's defaults the terminal
  // echoes what the simulator sends, so every answer would come back as a
  // host byte and be answered again, without end.
  termios settings{};
  if (tcgetattr(slave, &settings) != 0) ThrowErrno(std::string("tcgetattr ") + name);
  cfmakeraw(&settings);
  cfsetspeed(&settings, B9600);
  if (tcsetattr(slave, TCSANOW, &settings) != 0) ThrowErrno(std::string("tcsetattr ") + name);

  // Each open of the device by a host starts a new connection. Without
  // inotify the simulator still serves, only without noticing them.
  int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (opens >= 0 && inotify_add_watch(opens, name, IN_OPEN) < 0) {
    close(opens);
    opens = -1;
  }

  std::lock_guard lock(mutex_);
  master_ = masterGuard.Release();
  slave_ = slaveGuard.Release();
  opens_ = opens;
  path_ = name;
}

void InstrumentSimulator::CloseTerminal() {
  for (int* fd : {&opens_, &slave_, &master_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string InstrumentSimulator::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void InstrumentSimulator::SetLinkPath(const std::string& linkPath) {
  std::lock_guard lock(linkMutex_);
  if (link_) link_->Remove();
  link_.reset();
  linkLost_.clear();
  DeviceLink& link = link_.emplace(linkPath);
  try {
    link.PointAt(Path());
  } catch (...) {
    link_.reset();
    throw;
  }
}

std::string InstrumentSimulator::LinkPath() const {
  std::lock_guard lock(linkMutex_);
  return link_ && linkLost_.empty() ? link_->Path() : std::string();
}

std::string InstrumentSimulator::LinkLost() const {
  std::lock_guard lock(linkMutex_);
  return linkLost_;
}

void InstrumentSimulator::RemoveLink() {
  std::lock_guard lock(linkMutex_);
  if (link_) link_->Remove();
  link_.reset();
}

void InstrumentSimulator::UpdateLink() {
  std::lock_guard lock(linkMutex_);
  if (!link_ || !linkLost_.empty()) return;
  try {
    link_->PointAt(Path());
  } catch (const std::exception& e) {
    // Serving goes on without the link; one the simulator still holds (the
    // system failed) is removed at the end as usual.
    linkLost_ = e.what();
    if (!link_->Held()) link_.reset();
  }
}

void InstrumentSimulator::Start() {
  if (thread_.joinable()) return;
  char drain[16];
  while (read(wake_[0], drain, sizeof drain) > 0) {
  }
  running_ = true;
  serving_ = true;
  thread_ = std::thread([this] { Serve(); });
}

void InstrumentSimulator::Stop() {
  if (thread_.joinable()) {
    running_ = false;
    const char wake = 1;
    while (write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  RemoveLink();
}

bool InstrumentSimulator::Serving() const {
  return serving_;
}

void InstrumentSimulator::SetWord(uint8_t wordAddress, uint16_t value) {
  std::lock_guard lock(mutex_);
  protocol_.SetWord(wordAddress, value);
}

uint16_t InstrumentSimulator::Word(uint8_t wordAddress) const {
  std::lock_guard lock(mutex_);
  return protocol_.Word(wordAddress);
}

void InstrumentSimulator::SetMemoryByte(uint16_t byteAddress, uint8_t value) {
  std::lock_guard lock(mutex_);
  protocol_.SetMemoryByte(byteAddress, value);
}

void InstrumentSimulator::SetMode(Mode mode) {
  std::lock_guard lock(mutex_);
  protocol_.SetMode(mode);
}

Mode InstrumentSimulator::GetMode() const {
  std::lock_guard lock(mutex_);
  return protocol_.GetMode();
}

void InstrumentSimulator::SetLineTiming(bool on) {
  std::lock_guard lock(mutex_);
  lineTiming_ = on;
}

void InstrumentSimulator::SetAnswerByte(uint8_t value) {
  std::lock_guard lock(mutex_);
  protocol_.SetAnswerByte(value);
}

void InstrumentSimulator::SetLogger(std::function<void(const LineByte&)> logger) {
  std::lock_guard lock(mutex_);
  logger_ = std::move(logger);
}

void InstrumentSimulator::SetPathListener(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex_);
  pathListener_ = std::move(listener);
}

std::vector<LineByte> InstrumentSimulator::Transcript() const {
  std::lock_guard lock(mutex_);
  return {transcript_.begin(), transcript_.end()};
}

std::vector<uint8_t> InstrumentSimulator::BytesFrom(Direction direction) const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> bytes;
  for (const auto& b : transcript_)
    if (b.direction == direction) bytes.push_back(b.value);
  return bytes;
}

std::vector<uint8_t> InstrumentSimulator::HostBytes() const {
  return BytesFrom(Direction::HostToInstrument);
}

std::vector<uint8_t> InstrumentSimulator::InstrumentBytes() const {
  return BytesFrom(Direction::InstrumentToHost);
}

void InstrumentSimulator::ClearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
  hostBytesSent_ = 0;
}

void InstrumentSimulator::SetTranscriptLimit(size_t bytes) {
  std::lock_guard lock(mutex_);
  transcriptLimit_ = bytes;
  while (transcript_.size() > transcriptLimit_) transcript_.pop_front();
}

size_t InstrumentSimulator::TranscriptLimit() const {
  std::lock_guard lock(mutex_);
  return transcriptLimit_;
}

bool InstrumentSimulator::WaitForHostBytes(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return hostBytesSent_ >= count; });
}

int InstrumentSimulator::Hangups() const {
  std::lock_guard lock(mutex_);
  return hangups_;
}

void InstrumentSimulator::Record(Direction direction, uint8_t value) {
  const LineByte entry{direction, value, Clock::now()};
  std::function<void(const LineByte&)> logger;
  {
    std::lock_guard lock(mutex_);
    transcript_.push_back(entry);
    while (transcript_.size() > transcriptLimit_) transcript_.pop_front();
    if (direction == Direction::HostToInstrument) ++hostBytesSent_;
    logger = logger_;
  }
  changed_.notify_all();
  if (logger) logger(entry);
}

void InstrumentSimulator::Serve() {
  // Line timing wants sleeps that end when asked, not up to 50 us later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  while (running_ && master_ >= 0) {
    pollfd fds[3] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {opens_, POLLIN, 0}};
    const int rc = poll(fds, opens_ >= 0 ? 3 : 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents == 0) {
      NoteOpens();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      uint8_t buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      const auto arrived = Clock::now();
      // Opens taken after the read: an open is noted before the host can
      // write on it, so every byte just read comes after the opens of its
      // own connection (bytes of an earlier connection may come after an
      // open too, which can only rearm mute-after-probe early).
      NoteOpens();
      if (n > 0) {
        KeepLineRaw();
        for (ssize_t i = 0; i < n && master_ >= 0 && running_; ++i) HandleHostByte(buffer[i], arrived);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    // The device side is held open, so the master should never hang up or
    // fail; should it, do not spin.
    pollfd wake{wake_[0], POLLIN, 0};
    poll(&wake, 1, 10);
  }
  serving_ = false;
}

void InstrumentSimulator::KeepLineRaw() {
  // Only the flags are put back: the speed and the host's VMIN and VTIME
  // stay. One look at the settings per batch of host bytes; a change that
  // comes while an answer is on its way can still echo that one answer,
  // which is then answered once, with the line raw again.
  termios now{};
  if (tcgetattr(slave_, &now) != 0) return;
  termios raw = now;
  cfmakeraw(&raw);
  std::copy(std::begin(now.c_cc), std::end(now.c_cc), std::begin(raw.c_cc));
  if (raw.c_iflag == now.c_iflag && raw.c_oflag == now.c_oflag && raw.c_lflag == now.c_lflag &&
      raw.c_cflag == now.c_cflag)
    return;
  tcsetattr(slave_, TCSANOW, &raw);
}

void InstrumentSimulator::NoteOpens() {
  if (opens_ < 0) return;
  // Only opens are watched: any event is a host opening the device.
  alignas(inotify_event) char events[4096];
  bool opened = false;
  while (read(opens_, events, sizeof events) > 0) opened = true;
  if (!opened) return;
  std::lock_guard lock(mutex_);
  protocol_.HostOpened();
}

void InstrumentSimulator::HandleHostByte(uint8_t byte, Clock::time_point arrived) {
  bool lineTiming;
  {
    std::lock_guard lock(mutex_);
    lineTiming = lineTiming_;
  }
  if (lineTiming) {
    // The byte has fully arrived one character time after the line was free.
    rxFree_ = std::max(arrived, rxFree_) + CharacterTime;
    SleepUntil(rxFree_);
  }
  Record(Direction::HostToInstrument, byte);
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    reply = protocol_.HostByte(byte, Clock::now());
  }
  if (reply.hangUp) {
    HangUp();
    return;
  }
  for (const uint8_t value : reply.bytes) SendByte(value);
}

void InstrumentSimulator::SendByte(uint8_t value) {
  bool lineTiming;
  {
    std::lock_guard lock(mutex_);
    lineTiming = lineTiming_;
  }
  if (lineTiming) {
    txFree_ = std::max(Clock::now(), txFree_) + CharacterTime;
    SleepUntil(txFree_);
  }
  ssize_t n;
  while ((n = write(master_, &value, 1)) < 0 && errno == EINTR) {
  }
  // A byte that does not fit (the host has left tens of KB unread) is lost.
  if (n == 1) Record(Direction::InstrumentToHost, value);
}

void InstrumentSimulator::HangUp() {
  std::function<void(const std::string&)> listener;
  {
    // Counted before the line goes: a host that has seen the hang-up finds
    // it counted.
    std::lock_guard lock(mutex_);
    ++hangups_;
    listener = pathListener_;
  }
  // Both ends go: the host's next read sees the hang-up at once.
  CloseTerminal();
  changed_.notify_all();
  // A fresh terminal, so that the simulator goes on serving.
  try {
    OpenTerminal();
  } catch (const std::system_error&) {
    running_ = false;  // nothing left to serve on
    return;
  }
  UpdateLink();
  if (listener) listener(Path());
}

}  // namespace vpo::sim
