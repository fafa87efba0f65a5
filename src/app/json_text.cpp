/*
 * Turns arbitrary bytes into valid UTF-8, either as plain text or as a quoted JSON string literal.
 * Both functions walk the input with Utf8Length, which measures one valid sequence at the front.
 * An invalid byte (length 0) becomes U+FFFD, and only that one byte is consumed, so decoding picks
 * up again at the next byte. JsonString also escapes quotes, backslashes and C0, DEL and C1
 * controls.
 */
#include "app/json_text.h"

#include <cstdint>

namespace vpo::app {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `text`, 0 when
// there is none (a stray continuation byte, an overlong form, a surrogate,
// a sequence cut short).
size_t Utf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t min = 0, code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a lead byte such as 0xE2 at the very end of
  // the text returns 0 instead of reading past the end.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Example: C0 80 decodes to code 0, which is below min 0x80, so the overlong form is rejected.
  // ED A0 80 decodes to 0xD800, a surrogate, and is rejected too.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The C1 control character that a two-byte sequence encodes, or -1.
int C1Control(std::string_view sequence) {
  if (sequence.size() != 2 || static_cast<unsigned char>(sequence[0]) != 0xC2) return -1;
  const auto second = static_cast<unsigned char>(sequence[1]);
  return second >= 0x80 && second <= 0x9F ? second : -1;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t length = Utf8Length(text);
    out += length == 0 ? kReplacement : text.substr(0, length);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const size_t length = Utf8Length(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    text.remove_prefix(length);
    const auto c = static_cast<unsigned char>(sequence[0]);
    int control = C1Control(sequence);
    // C1Control is -1 for any one-byte sequence, so this test is what catches bytes below 0x20 and
    // 0x7F. Afterwards `control` holds every control character, and -1 for everything else.
    if (length == 1 && (c < 0x20 || c == 0x7F)) control = c;
    switch (control) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case -1:
        if (c == '"' || c == '\\') out += '\\';
        out += sequence;
        break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        const auto code = static_cast<unsigned char>(control);
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
      }
    }
  }
  return out + "\"";
}

}  // namespace vpo::app
