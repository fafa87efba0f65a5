// vpo-identify's texts: a JSON string literal is valid UTF-8 and valid JSON
// that decodes to the text (bytes that are not UTF-8 as U+FFFD); terminal
// text carries no control character at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "identify_output.h"

using vpo::fuzz::Check;

namespace {

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes a JSON string literal as RFC 8259 defines it; false when it is not one.
bool DecodeJsonString(std::string_view literal, std::string& out) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
  literal = literal.substr(1, literal.size() - 2);
  for (size_t i = 0; i < literal.size(); ++i) {
    const auto c = static_cast<unsigned char>(literal[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i >= literal.size()) return false;
    switch (literal[i]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        if (i + 4 >= literal.size()) return false;
        const std::string hex(literal.substr(i + 1, 4));
        if (hex.size() != 4 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          return false;
        const unsigned code = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        if (code >= 0xD800 && code <= 0xDFFF) return false;  // the writer never splits a character
        AppendUtf8(out, code);
        i += 4;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string Repaired(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    while (length <= 4 && i + length <= text.size() && !vpo::fuzz::ValidUtf8(text.substr(i, length)))
      ++length;
    if (length > 4 || i + length > text.size()) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += text.substr(i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string literal = vpo::identify::JsonString(text);
  Check(vpo::fuzz::ValidUtf8(literal), "a JSON string that is not UTF-8");
  std::string decoded;
  Check(DecodeJsonString(literal, decoded), "not a JSON string literal");
  Check(decoded == Repaired(text), "the JSON string does not decode to the text");

  const std::string visible = vpo::identify::VisibleText(text);
  for (size_t i = 0; i < visible.size(); ++i) {
    const auto c = static_cast<unsigned char>(visible[i]);
    Check(c >= 0x20 && c != 0x7F, "a C0 control character or DEL on the terminal");
    if (c == 0xC2 && i + 1 < visible.size()) {
      const auto next = static_cast<unsigned char>(visible[i + 1]);
      Check(next < 0x80 || next > 0x9F, "a C1 control character on the terminal");
    }
  }
  return 0;
}
