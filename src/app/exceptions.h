#pragma once
// What the operator is shown for an exception that escapes a handler: one
// message box captioned with the application title. The program then goes
// on from where the handler was called.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vpo::app {

// The box's text for `error`: nothing at all for the silent kind
// (vpo::Abort), the UTF-8 message of a std::exception (vpo::Error
// included), and the empty text for anything else.
std::optional<std::string> ExceptionText(std::exception_ptr error);

// Shows an error: caption and text, both UTF-8.
using ErrorPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// Reports the exception being handled (call it from inside a catch block)
// through `present`, unless it is the silent kind. Never throws.
void ReportCurrentException(const ErrorPresenter& present) noexcept;

// Runs `handler` and reports what escapes it through `display`'s
// ShowError(caption, text). For every place where the toolkit calls the
// program: an exception must not cross the toolkit's own code.
template <class Display, class Handler>
void RunHandler(Display& display, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportCurrentException([&display](const std::string& caption, const std::string& text) {
      display.ShowError(caption, text);
    });
  }
}

}  // namespace vpo::app
