// The journal's file on POSIX systems: open(2) with O_APPEND, flock(2),
// fsync(2); the time from localtime_r with its offset, the name from
// gethostname.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/journal_file/journal_file.h"

namespace vpo::platform {
namespace {

using namespace std::chrono_literals;

// How long an append waits for another program's append to finish.
constexpr auto kLockWait = 10s;
constexpr auto kLockRetry = 5ms;

Failure SystemFailure(const std::string& path, const char* what, int error) {
  FailureKind kind = FailureKind::Other;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      kind = FailureKind::NoSuchDevice;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      kind = FailureKind::PermissionDenied;
      break;
    default:
      break;
  }
  return {kind, path + ": " + what + ": " + std::strerror(error)};
}

class PosixJournalFile : public LockedJournalFile {
 public:
  PosixJournalFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixJournalFile() override {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
  PosixJournalFile(const PosixJournalFile&) = delete;
  PosixJournalFile& operator=(const PosixJournalFile&) = delete;

  Result<uint64_t> Size() override {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return {0, SystemFailure(path_, "cannot read its size", errno)};
    return {static_cast<uint64_t>(info.st_size), {}};
  }

  Result<std::string> Read(uint64_t offset, size_t count) override {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      const ssize_t n = pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {{}, SystemFailure(path_, "cannot be read", errno)};
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return {std::move(bytes), {}};
  }

  Failure Append(std::string_view bytes, uint64_t sizeBefore) override {
    // One write of the whole record: the file was opened with O_APPEND, so
    // it lands at the end whatever the offset. Only where the system writes
    // less (a signal) does the rest follow, still under the lock; the write
    // that then fails says why (a full disk, a size limit).
    int error = 0;
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t n = write(fd_, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      written += static_cast<size_t>(n);
    }
    if (error == 0) {
      if (fsync(fd_) == 0) return {};
      error = errno;
    }
    // Nothing of the record may stay: a part of it would be taken for a
    // record of its own, or joined to the next one.
    if (ftruncate(fd_, static_cast<off_t>(sizeBefore)) == 0) fsync(fd_);
    return {FailureKind::WriteFailed, path_ + ": the record was not written: " + std::strerror(error)};
  }

  Failure Truncate(uint64_t size) override {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0 || fsync(fd_) != 0)
      return {FailureKind::WriteFailed, path_ + ": cannot be cut back: " + std::strerror(errno)};
    return {};
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

Result<std::unique_ptr<LockedJournalFile>> LockedJournalFile::Open(const std::string& pathUtf8) {
  // A size limit on files (ulimit -f) makes a write fail with EFBIG, to be
  // reported like a full disk, rather than end the program.
  signal(SIGXFSZ, SIG_IGN);

  // Anything but a regular file is left alone: opening a terminal or a
  // serial port has effects of its own (the modem lines change).
  struct stat info {};
  if (stat(pathUtf8.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return {nullptr, {FailureKind::Other, pathUtf8 + ": not a regular file"}};
  const int fd =
      open(pathUtf8.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return {nullptr, SystemFailure(pathUtf8, "cannot be opened", errno)};
  // The path may have changed between the look and the open.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return {nullptr, {FailureKind::Other, pathUtf8 + ": not a regular file"}};
  }
  const auto end = std::chrono::steady_clock::now() + kLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) {
      close(fd);
      if (error == EWOULDBLOCK)
        return {nullptr, {FailureKind::Busy, pathUtf8 + ": another program keeps the journal locked"}};
      return {nullptr, SystemFailure(pathUtf8, "cannot be locked", error)};
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  return {std::make_unique<PosixJournalFile>(pathUtf8, fd), {}};
}

std::string LocalTimeIso8601(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return std::string(text) + zone;
}

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace vpo::platform
