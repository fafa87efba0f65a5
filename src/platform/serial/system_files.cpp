/*
 * Reads small /proc and sysfs files whole, keeping a file that is absent apart from one that
 * cannot be read. Failed looks are turned into Failures by kind, and texts are split into lines
 * and words as string_views over the caller's text.
 */
#include "platform/serial/system_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vpo::platform {

Result<std::string> ReadSystemFile(const std::string& path, bool* missing) {
  Result<std::string> text;
  // Reset first, so it is true only when this call found the file absent.
  if (missing != nullptr) *missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // An absent file is treated as missing only if the caller passed `missing`; otherwise it
    // becomes a CheckFailure.
    if (missing != nullptr && (errno == ENOENT || errno == ENOTDIR)) {
      *missing = true;
      return text;
    }
    text.failure = CheckFailure(path, errno);
    return text;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.failure = CheckFailure(path, errno);
      // A failed read drops the partial text, so the value is empty whenever a failure is set.
      text.value.clear();
    }
    if (n <= 0) break;
    text.value.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

Failure CheckFailure(const std::string& what, int error) {
  // Shortages of descriptors or memory say nothing about the file itself.
  const bool shortage = error == EMFILE || error == ENFILE || error == ENOMEM;
  return {shortage ? FailureKind::OutOfResources : FailureKind::CheckFailed,
          what + ": " + std::strerror(error)};
}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // The last line is kept even without a line end, and a final '\n' adds no empty line: "a\n\nb"
    // gives "a", "", "b".
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// Runs of blanks collapse, and an empty or all-blank text gives no words. '\r' is not a blank.
std::vector<std::string_view> TextWords(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace vpo::platform
