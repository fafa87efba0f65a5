#include <windows.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "console_utf8.h"

namespace vpo::identify {

namespace {

// The console's output code page before the switch; 0 while nothing is to
// be restored.
std::atomic<UINT> gSavedCodePage{0};

void RestoreCodePage() {
  const UINT saved = gSavedCodePage.exchange(0);
  if (saved != 0) SetConsoleOutputCP(saved);
}

// Ctrl+C, Ctrl+Break, the console being closed: put the code page back,
// then let the default handling end the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreCodePage();
  return FALSE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A stream buffer that hands UTF-8 text to the console as UTF-16: the C
// library's own console output takes bytes in its locale's code page, which
// is not UTF-8, whatever the console's. A character split between two
// writes waits for its last byte.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { Flush(); }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (pending_.size() >= 512) Flush();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.size() >= 512) Flush();
    return n;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    // Up to the last complete character.
    size_t end = pending_.size();
    size_t lead = end;
    while (lead > 0 && end - lead < 3 && (static_cast<unsigned char>(pending_[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const auto c = static_cast<unsigned char>(pending_[lead - 1]);
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (lead - 1 + length > end) end = lead - 1;
    }
    if (end == 0) return;
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), wide.data(), wideLength);
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, end);
  }

  HANDLE console_;
  std::string pending_;
};

struct Redirect {
  std::ostream& stream;
  std::unique_ptr<ConsoleBuffer> buffer;
  std::streambuf* original = nullptr;
};

Redirect gRedirects[] = {{std::cout, nullptr, nullptr}, {std::cerr, nullptr, nullptr}};

}  // namespace

ConsoleUtf8Output::ConsoleUtf8Output() {
  const HANDLE handles[] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  for (size_t i = 0; i < 2; ++i) {
    if (!IsConsole(handles[i])) continue;  // a file or a pipe takes the UTF-8 bytes as they are
    Redirect& redirect = gRedirects[i];
    redirect.stream.flush();
    redirect.buffer = std::make_unique<ConsoleBuffer>(handles[i]);
    redirect.original = redirect.stream.rdbuf(redirect.buffer.get());
  }
  // For whatever else writes bytes to the console meanwhile.
  const UINT current = GetConsoleOutputCP();  // 0: no console attached
  if (current == 0 || current == CP_UTF8) return;
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  gSavedCodePage = current;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

ConsoleUtf8Output::~ConsoleUtf8Output() {
  for (Redirect& redirect : gRedirects) {
    if (!redirect.buffer) continue;
    redirect.stream.flush();
    redirect.stream.rdbuf(redirect.original);
    redirect.buffer.reset();
  }
  if (gSavedCodePage == 0) return;
  SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
  RestoreCodePage();
}

}  // namespace vpo::identify
