#pragma once
// A Windows error code in words, for a Failure's text (Windows only).

#include <string>

namespace vpo::platform {

// The system's own text for `error`, in the system's language, followed by
// its number: "Access is denied. (error 5)"; the number alone, "error 5",
// when the system has no text for it.
std::string WindowsErrorText(unsigned long error);

}  // namespace vpo::platform
