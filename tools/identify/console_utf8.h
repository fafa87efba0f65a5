#pragma once
// The identifier writes UTF-8. A Windows console shows its output in the
// console's own code page (866 or 1251 on a Russian system), so while the
// identifier runs the console is switched to UTF-8 and then switched back,
// also when the run is ended with Ctrl+C; and standard output and error,
// where they are the console, hand it their text as UTF-16, which the C
// library's byte output would not. Elsewhere, and for a file or a pipe,
// this does nothing: they get the UTF-8 bytes.

namespace vpo::identify {

class ConsoleUtf8Output {
 public:
  ConsoleUtf8Output();
  ~ConsoleUtf8Output();
  ConsoleUtf8Output(const ConsoleUtf8Output&) = delete;
  ConsoleUtf8Output& operator=(const ConsoleUtf8Output&) = delete;
};

}  // namespace vpo::identify
