/*
 * Turns text into caret notation: each C0 control and DEL becomes "^X", and a two-byte UTF-8 C1
 * control becomes "M-^X".
 */
#include "identify_output.h"

namespace vpo::identify {
namespace {

// The C1 control character that a two-byte sequence encodes, or -1.
int C1Control(std::string_view sequence) {
  if (sequence.size() != 2 || static_cast<unsigned char>(sequence[0]) != 0xC2) return -1;
  const auto second = static_cast<unsigned char>(sequence[1]);
  return second >= 0x80 && second <= 0x9F ? second : -1;
}

std::string Caret(unsigned char c) {
  // Adding 0x40 gives the control's letter: ESC 0x1B becomes '[', so "^[".
  return c == 0x7F ? std::string("^?") : std::string{'^', static_cast<char>(c + 0x40)};
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += Caret(c);
    } else if (const int c1 = C1Control(text.substr(i, 2)); c1 >= 0) {
      // Example: bytes C2 9B give c1 0x9B, and 0x9B minus 0x80 is 0x1B, so the result is "M-^[";
      // ++i skips the second byte.
      out += "M-" + Caret(static_cast<unsigned char>(c1 - 0x80));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vpo::identify
