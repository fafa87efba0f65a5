#pragma once
// How vpo-identify writes texts: as JSON string literals, and as terminal
// text that no device string can use to drive the operator's terminal.

#include <string>
#include <string_view>

#include "app/json_text.h"

namespace vpo::identify {

// A JSON string literal of `text` (the application layer's, which the
// journal writes with too).
using app::JsonString;

// `text` with its control characters shown in caret notation, as `cat -v`
// shows them: "^[" for ESC, "^M" for CR, "^?" for DEL, "M-^[" for U+009B.
// Every other byte stays as it is.
std::string VisibleText(std::string_view text);

}  // namespace vpo::identify
