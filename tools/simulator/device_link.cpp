#include "device_link.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

namespace vpo::sim {
namespace {

constexpr const char* kLeftAlone = "; it is left as it is";

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// "/dev/pts/N": a pseudo-terminal's device, the only thing a simulator links
// to.
bool IsTerminalDevice(std::string_view target) {
  constexpr std::string_view prefix = "/dev/pts/";
  if (!target.starts_with(prefix) || target.size() == prefix.size()) return false;
  target.remove_prefix(prefix.size());
  return std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Simulators that link into one directory take turns (flock on the
// directory), so that two of them never take over the same stale link at
// once. Where the directory cannot be locked, or another process holds the
// lock for seconds, the work goes on without it: the exchange still never
// removes what it did not judge.
class DirectoryTurn {
 public:
  explicit DirectoryTurn(const std::string& linkPath) {
    const size_t slash = linkPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : linkPath.substr(0, slash);
    fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const timespec pause{0, 5'000'000};
    for (int tries = 0; tries < 400; ++tries) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      nanosleep(&pause, nullptr);
    }
  }
  ~DirectoryTurn() {
    if (fd_ >= 0) close(fd_);  // also lets go of the lock
  }
  DirectoryTurn(const DirectoryTurn&) = delete;
  DirectoryTurn& operator=(const DirectoryTurn&) = delete;

 private:
  int fd_ = -1;
};

std::string Describe(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a symbolic link";
}

}  // namespace

void DeviceLink::PointAt(const std::string& device) {
  const DirectoryTurn turn(path_);
  try {
    // Each round that finds the place changed under it looks again.
    for (int round = 0; round < 5; ++round) {
      if (const auto made = Place(device)) {
        made_ = made;
        return;
      }
    }
    throw LinkRefused(path_ + " keeps changing" + kLeftAlone);
  } catch (const LinkRefused&) {
    made_.reset();
    throw;
  }
}

void DeviceLink::Remove() {
  if (!made_) return;
  const DirectoryTurn turn(path_);
  struct stat found {};
  if (lstat(path_.c_str(), &found) == 0 && found.st_dev == made_->device && found.st_ino == made_->inode)
    unlink(path_.c_str());
  made_.reset();
}

void DeviceLink::Judge(const struct stat& found, const std::string& device) const {
  if (made_) {
    if (found.st_dev != made_->device || found.st_ino != made_->inode)
      throw LinkRefused(path_ + " is no longer the link this simulator made" + kLeftAlone);
    return;
  }
  if (!S_ISLNK(found.st_mode))
    throw LinkRefused(path_ + " is " + Describe(found.st_mode) + ", not a link this simulator made" +
                      kLeftAlone);
  const auto target = ReadLink(path_);
  if (!target) ThrowErrno("cannot read the link " + path_);
  if (!IsTerminalDevice(*target))
    throw LinkRefused(path_ + " is a symbolic link to " + *target + ", not one this simulator made" +
                      kLeftAlone);
  if (*target == device) return;  // this simulator's own device
  struct stat st {};
  if (lstat(target->c_str(), &st) != 0 && errno == ENOENT) return;  // a pseudo-terminal that is gone
  throw LinkRefused(path_ + " is a symbolic link to " + *target + ", a pseudo-terminal still in use" +
                    kLeftAlone);
}

std::optional<DeviceLink::Identity> DeviceLink::Place(const std::string& device) {
  struct stat found {};
  if (lstat(path_.c_str(), &found) != 0) {
    if (errno != ENOENT) ThrowErrno("cannot look at " + path_);
    if (made_) throw LinkRefused(path_ + " was removed by someone else; it is not made again");
    // symlink() never replaces anything: whatever came first keeps the place.
    if (symlink(device.c_str(), path_.c_str()) != 0) {
      if (errno == EEXIST) return std::nullopt;
      ThrowErrno("cannot make the symbolic link " + path_);
    }
    struct stat made {};
    if (lstat(path_.c_str(), &made) != 0) ThrowErrno("cannot look at " + path_);
    return Identity{made.st_dev, made.st_ino};
  }
  Judge(found, device);

  const std::string temporary = MakeTemporary(device);
  struct stat fresh {};
  if (lstat(temporary.c_str(), &fresh) != 0) {
    const int e = errno;
    unlink(temporary.c_str());
    errno = e;
    ThrowErrno("cannot look at " + temporary);
  }
  const Identity identity{fresh.st_dev, fresh.st_ino};
  auto removeTemporary = [&] {
    struct stat st {};
    if (lstat(temporary.c_str(), &st) == 0 && Same(st, fresh)) unlink(temporary.c_str());
  };

  // Swapped in one step; what comes out is removed only when it is what was
  // judged above, and put back otherwise.
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat out {};
    if (lstat(temporary.c_str(), &out) == 0 && Same(out, found)) {
      unlink(temporary.c_str());
      return identity;
    }
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
      removeTemporary();
    } else if (rename(temporary.c_str(), path_.c_str()) != 0) {
      ThrowErrno("cannot put back what came to " + path_ + " meanwhile (it is now " + temporary + ")");
    }
    return std::nullopt;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    const int e = errno;
    removeTemporary();
    errno = e;
    ThrowErrno("cannot replace " + path_);
  }
  // A file system that cannot exchange: look once more, then rename over it.
  struct stat again {};
  if (lstat(path_.c_str(), &again) != 0 || !Same(again, found)) {
    removeTemporary();
    return std::nullopt;
  }
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    removeTemporary();
    errno = e;
    ThrowErrno("cannot replace " + path_);
  }
  return identity;
}

std::string DeviceLink::MakeTemporary(const std::string& device) const {
  // ".NAME.XXXXXXXX" in the link's directory, so that the rename stays in
  // one file system; symlink() fails rather than reuse a name that exists.
  const size_t slash = path_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = (slash == std::string::npos ? path_ : path_.substr(slash + 1)).substr(0, 200);
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = directory + "." + base + ".";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (symlink(device.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) ThrowErrno("cannot make a symbolic link beside " + path_);
  }
  errno = EEXIST;
  ThrowErrno("cannot find a free name beside " + path_);
}

}  // namespace vpo::sim
