#pragma once
// Texts for JSON and for files that say they hold UTF-8: whatever bytes a
// device or the system handed over, what is written is valid UTF-8.

#include <string>
#include <string_view>

namespace vpo::app {

// `text` with each byte that is not part of valid UTF-8 (a stray
// continuation byte, an overlong form, a surrogate, a sequence cut short)
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// A JSON string literal of `text`: quotes, backslashes and control characters
// (C0, DEL, C1) escaped, a byte that is not part of valid UTF-8 replaced by
// U+FFFD, so the result is always valid JSON in valid UTF-8.
std::string JsonString(std::string_view text);

}  // namespace vpo::app
