// The Windows-1251 codec: UTF-8 out is always valid, every byte but the one
// that the code page leaves undefined (0x98) comes back unchanged, and text
// of any kind in never makes more bytes than characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text/text_codec.h"

using vpo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = vpo::platform::Cp1251ToUtf8(bytes);
  Check(vpo::fuzz::ValidUtf8(utf8), "Cp1251ToUtf8 made invalid UTF-8");
  const std::string back = vpo::platform::Utf8ToCp1251(utf8);
  Check(back.size() == bytes.size(), "a byte was lost or added on the way back");
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char expected = bytes[i] == '\x98' ? '?' : bytes[i];
    Check(back[i] == expected, "a byte changed on the way back");
  }

  // Any input, valid UTF-8 or not: one byte out at most per byte in.
  const std::string narrow = vpo::platform::Utf8ToCp1251(bytes, '#');
  Check(narrow.size() <= bytes.size(), "Utf8ToCp1251 made more bytes than it got");
  return 0;
}
