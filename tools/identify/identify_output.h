#pragma once
// How vpo-identify writes texts: as JSON string literals, and as terminal
// text that no device string can use to drive the operator's terminal.

#include <string>
#include <string_view>

namespace vpo::identify {

// A JSON string literal of `text`: quotes, backslashes and control characters
// (C0, DEL, C1) escaped, a byte that is not part of valid UTF-8 replaced by
// U+FFFD, so the result is always valid JSON in valid UTF-8.
std::string JsonString(std::string_view text);

// `text` with its control characters shown in caret notation, as `cat -v`
// shows them: "^[" for ESC, "^M" for CR, "^?" for DEL, "M-^[" for U+009B.
// Every other byte stays as it is.
std::string VisibleText(std::string_view text);

}  // namespace vpo::identify
