#pragma once
// A symbolic link that offers the simulator's pseudo-terminal under a path of
// the user's choosing (e.g. /tmp/vpo-com), kept pointing at the current
// device.
//
// The link only ever replaces or removes a link it may call its own:
// - nothing at the path: the link is made there;
// - the link this object made (the very same link, not merely one with the
//   same target): replaced when the device changes, removed at the end;
// - a symbolic link to a pseudo-terminal, /dev/pts/N, that no longer exists
//   (left by a simulator that was killed) or that is this simulator's own
//   device: taken over;
// - anything else (a file, a directory, a link to anything else, a link to a
//   pseudo-terminal still in use, e.g. by another simulator): refused, and
//   left as it is.
// The new link is made under a name of its own beside the path
// (.NAME.XXXXXXXX) and then exchanged with what is there in one step, so
// the path never stands empty; what was exchanged out is checked again
// before it is removed, and put back when it turns out to be something else.
// Simulators linking into one directory take turns (a lock on the
// directory), so two of them never take over the same stale link.
//
// Linux only. Not thread-safe: the owner serialises the calls.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace vpo::sim {

// Something at the link's path that is not the simulator's to replace.
class LinkRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DeviceLink {
 public:
  explicit DeviceLink(std::string path) : path_(std::move(path)) {}
  ~DeviceLink() = default;  // the link stays: Remove() takes it away
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  const std::string& Path() const { return path_; }
  // True while the link at Path() is one this object made.
  bool Held() const { return made_.has_value(); }

  // Makes the link point at `device`. The first call takes the place by the
  // rules above; later calls replace only the link this object made. Throws
  // LinkRefused when the place is not the simulator's (a later call then
  // also lets go of it), std::system_error when the system fails.
  void PointAt(const std::string& device);
  // Removes the link if it is still the one this object made; lets go of it
  // either way.
  void Remove();

 private:
  struct Identity {
    dev_t device;
    ino_t inode;
  };

  void Judge(const struct stat& found, const std::string& device) const;
  std::optional<Identity> Place(const std::string& device);
  std::string MakeTemporary(const std::string& device) const;

  std::string path_;
  std::optional<Identity> made_;
};

}  // namespace vpo::sim
