#pragma once
// What a journal of identifications needs from the system: a file that
// several programs append records to at once, each record whole and on the
// disk before it counts, and the two facts every record carries, the local
// time and the computer's name.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace vpo::platform {

// A regular file opened for appending and reading, made when it is absent,
// and held under an exclusive advisory lock (POSIX flock, Windows LockFileEx
// on a byte past any end of file) until this object goes. Every program that
// appends to the file through this class takes the same lock first, so no
// two appends ever interleave. The file is opened anew for every append: a
// journal that was moved, removed or put on another medium in between is
// found again by its name.
class LockedJournalFile {
 public:
  // Opens `pathUtf8` and waits (a few seconds at most) for its lock. Only a
  // regular file is opened: a folder, a device (a terminal, a serial port)
  // or a pipe is refused without being opened. Kind NoSuchDevice when the
  // folder does not exist, PermissionDenied when the file may not be made or
  // written, Busy when the lock stays taken, or (Windows) another program
  // holds the file shut, as a spreadsheet does that has it open; Other for
  // the rest, a path that is not a regular file among them. The text names
  // the file.
  static Result<std::unique_ptr<LockedJournalFile>> Open(const std::string& pathUtf8);

  virtual ~LockedJournalFile() = default;

  // The file's size now.
  virtual Result<uint64_t> Size() = 0;
  // Up to `count` bytes from `offset` (fewer at the end of the file).
  virtual Result<std::string> Read(uint64_t offset, size_t count) = 0;
  // Appends `bytes` with one write at the end of the file, then has the
  // system put the file on the disk (fsync, FlushFileBuffers). When the
  // write fails or is cut short (a full disk, a size limit, a medium pulled
  // out), the file is cut back to `sizeBefore`, the size it had before, so
  // that no part of the bytes stays behind, and kind WriteFailed says why.
  virtual Failure Append(std::string_view bytes, uint64_t sizeBefore) = 0;
  // Cuts the file back to `size` bytes and puts it on the disk.
  virtual Failure Truncate(uint64_t size) = 0;
};

// `when` as local time in ISO 8601, to the second, with the offset from UTC
// that holds at that moment: "2025-03-14T09:26:53+03:00".
std::string LocalTimeIso8601(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// The computer's name as its owner knows it (the host name; on Windows the
// computer name), UTF-8; "" when the system gives none.
std::string ComputerName();

}  // namespace vpo::platform
