// The journal's file on Windows: CreateFileW with FILE_APPEND_DATA,
// LockFileEx on one byte far past any end of file, FlushFileBuffers; the
// time from GetLocalTime with the time zone's bias, the computer name from
// GetComputerNameW.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <thread>

#include "platform/journal_file/journal_file.h"

namespace vpo::platform {
namespace {

using namespace std::chrono_literals;

// How long an append waits for another program's append to finish.
constexpr auto kLockWait = 10s;
constexpr auto kLockRetry = 5ms;
// The locked byte: past the end of any file there will ever be, so that the
// lock keeps no program from reading or writing the file's bytes (Windows'
// locks are binding on the bytes they cover).
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const wchar_t* wide, int length) {
  if (length <= 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// Why a file call failed, in words, with the system's number.
std::string Reason(DWORD error) {
  std::string words;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      words = "the disk is full";
      break;
    case ERROR_ACCESS_DENIED:
      words = "access denied";
      break;
    case ERROR_WRITE_PROTECT:
      words = "the medium is write-protected";
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      words = "no such folder";
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      words = "another program holds the file (a spreadsheet that has it open?)";
      break;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED:
      words = "the medium is gone";
      break;
    default:
      words = "failed";
      break;
  }
  return words + " (Windows error " + std::to_string(error) + ")";
}

// Whether `path` names a device rather than a file: the device namespace
// (\\.\COM3), or a name that Windows keeps for its devices in every folder,
// with any extension (COM1, COM1.csv, nul.txt, CON).
bool NamesADevice(const std::wstring& path) {
  if (path.rfind(L"\\\\.\\", 0) == 0) return true;
  const size_t slash = path.find_last_of(L"\\/:");
  std::wstring base = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (base == name) return true;
  }
  return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'0' &&
         base[3] <= L'9';
}

Failure SystemFailure(const std::string& path, const char* what, DWORD error) {
  FailureKind kind = FailureKind::Other;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      kind = FailureKind::NoSuchDevice;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      kind = FailureKind::PermissionDenied;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      kind = FailureKind::Busy;
      break;
    default:
      break;
  }
  return {kind, path + ": " + what + ": " + Reason(error)};
}

class Win32JournalFile : public LockedJournalFile {
 public:
  Win32JournalFile(std::string path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
  ~Win32JournalFile() override {
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
  }
  Win32JournalFile(const Win32JournalFile&) = delete;
  Win32JournalFile& operator=(const Win32JournalFile&) = delete;

  Result<uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size))
      return {0, SystemFailure(path_, "cannot read its size", GetLastError())};
    return {static_cast<uint64_t>(size.QuadPart), {}};
  }

  Result<std::string> Read(uint64_t offset, size_t count) override {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      OVERLAPPED at{};
      const uint64_t from = offset + got;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - got, 1 << 20));
      if (!ReadFile(handle_, bytes.data() + got, ask, &n, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        return {{}, SystemFailure(path_, "cannot be read", error)};
      }
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
    return {std::move(bytes), {}};
  }

  Failure Append(std::string_view bytes, uint64_t sizeBefore) override {
    // One write of the whole record at the end of the file: the offset
    // "end of file" (both halves all ones) appends, as a handle opened for
    // FILE_APPEND_DATA alone would.
    DWORD error = 0;
    for (size_t written = 0; written < bytes.size();) {
      OVERLAPPED at{};
      at.Offset = 0xFFFFFFFF;
      at.OffsetHigh = 0xFFFFFFFF;
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
      if (!WriteFile(handle_, bytes.data() + written, ask, &n, &at) || n == 0) {
        error = GetLastError();
        if (error == 0) error = ERROR_WRITE_FAULT;
        break;
      }
      written += n;
    }
    if (error == 0) {
      if (FlushFileBuffers(handle_)) return {};
      error = GetLastError();
    }
    // Nothing of the record may stay: a part of it would be taken for a
    // record of its own, or joined to the next one.
    CutBack(sizeBefore);
    return {FailureKind::WriteFailed, path_ + ": the record was not written: " + Reason(error)};
  }

  Failure Truncate(uint64_t size) override {
    if (!CutBack(size))
      return {FailureKind::WriteFailed, path_ + ": cannot be cut back: " + Reason(GetLastError())};
    return {};
  }

 private:
  bool CutBack(uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) &&
           FlushFileBuffers(handle_);
  }

  std::string path_;
  HANDLE handle_;
};

}  // namespace

Result<std::unique_ptr<LockedJournalFile>> LockedJournalFile::Open(const std::string& pathUtf8) {
  const std::wstring path = Wide(pathUtf8);
  // Anything but a file on a disk is left alone: a COM port or another
  // device has effects of its own when it is opened.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (NamesADevice(path) ||
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
    return {nullptr, {FailureKind::Other, pathUtf8 + ": not a regular file"}};
  // Read and append; cutting a failed record back takes FILE_WRITE_DATA,
  // so every write names the end of the file as its place.
  HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {nullptr, SystemFailure(pathUtf8, "cannot be opened", GetLastError())};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return {nullptr, {FailureKind::Other, pathUtf8 + ": not a regular file"}};
  }
  const auto end = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(handle);
      return {nullptr, SystemFailure(pathUtf8, "cannot be locked", error)};
    }
    if (std::chrono::steady_clock::now() >= end) {
      CloseHandle(handle);
      return {nullptr, {FailureKind::Busy, pathUtf8 + ": another program keeps the journal locked"}};
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  return {std::make_unique<Win32JournalFile>(pathUtf8, handle), {}};
}

std::string LocalTimeIso8601(std::chrono::system_clock::time_point when) {
  // FILETIME counts 100 ns from 1601; the offset is what the zone's rules,
  // daylight saving included, make of that moment.
  const long long unixSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  ULARGE_INTEGER utcTicks{};
  utcTicks.QuadPart = (static_cast<ULONGLONG>(unixSeconds) + 11644473600ULL) * 10000000ULL;
  const FILETIME utcFile{utcTicks.LowPart, utcTicks.HighPart};
  SYSTEMTIME utc{}, local{};
  FILETIME localFile{};
  if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &localFile))
    return {};
  ULARGE_INTEGER localTicks{};
  localTicks.LowPart = localFile.dwLowDateTime;
  localTicks.HighPart = localFile.dwHighDateTime;
  const long offset = static_cast<long>(
      (static_cast<long long>(localTicks.QuadPart) - static_cast<long long>(utcTicks.QuadPart)) /
      600000000LL);
  const long magnitude = offset < 0 ? -offset : offset;
  char text[96];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02ld:%02ld", local.wYear, local.wMonth,
                local.wDay, local.wHour, local.wMinute, local.wSecond, offset < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return {};
  return Utf8(name, static_cast<int>(length));
}

}  // namespace vpo::platform
