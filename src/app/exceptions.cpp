#include "app/exceptions.h"

#include "app/texts.h"
#include "links/errors.h"

namespace vpo::app {

std::optional<std::string> ExceptionText(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const vpo::Abort&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string();
  }
}

void ReportCurrentException(const ErrorPresenter& present) noexcept {
  try {
    const std::optional<std::string> text = ExceptionText(std::current_exception());
    if (text && present) present(ApplicationTitle(), *text);
  } catch (...) {
    // Showing the report failed too; nothing more can be done from here.
  }
}

}  // namespace vpo::app
