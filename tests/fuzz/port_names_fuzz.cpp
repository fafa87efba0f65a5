// The port chooser's text and item index to a port name, and the command
// line's stricter form: never a crash, never a name outside the rules, and a
// command-line text names through the chooser exactly the port it reads as.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "links/serial_port_names.h"
#include "platform/serial/com_port_name.h"

using vpo::fuzz::Check;

namespace {

bool IsComName(std::string_view name) {
  if (name.starts_with("\\\\.\\COM")) {
    name.remove_prefix(7);
    return name.size() >= 2 && name.find_first_not_of("0123456789") == std::string_view::npos &&
           name[0] != '0';
  }
  return name.size() == 4 && name.starts_with("COM");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the item index: -1 (none chosen) to 40.
  const int itemIndex = static_cast<int>(data[0] % 42) - 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const vpo::platform::Result<std::string> port = vpo::ComPortName(text, itemIndex);
  const std::string& name = port.value;
  if (port.failure) {
    Check(name.empty(), "a name beside a failure");
    Check(port.failure.kind == vpo::platform::FailureKind::OutOfRange ||
              port.failure.kind == vpo::platform::FailureKind::BadPortName,
          "a port text failure of another kind");
    Check(std::string_view(port.failure.text).find("Неверное имя порта") == 0,
          "a port name failure without its words");
  } else {
    Check(!name.empty(), "an empty port name");
    Check(IsComName(name) || name.starts_with("/"), "a name that is neither COM nor a device path");
    if (name.starts_with("/"))
      Check(text.find(name) != std::string::npos, "a device path that was not typed");
    vpo::PortDisplayName(name);
  }

  if (const std::optional<std::string> chooserText = vpo::CommandLinePortText(text)) {
    // The item index that a fixed chooser gives the text: COM1..COM30 are
    // items 0..29; device paths of this test are not in the list.
    int index = -1;
    std::string expected = *chooserText;
    if (chooserText->starts_with("COM")) {
      const unsigned long number = std::stoul(chooserText->substr(3));
      Check(number >= 1 && number <= vpo::platform::kMaxComPortNumber, "a port number out of range");
      Check(*chooserText == "COM" + std::to_string(number), "a command-line port not in its plain form");
      if (number <= 30) index = static_cast<int>(number) - 1;
      expected = (number >= 10 ? "\\\\.\\COM" : "COM") + std::to_string(number);
    }
    const vpo::platform::Result<std::string> chosen = vpo::ComPortName(*chooserText, index);
    Check(!chosen.failure, "the chooser refused a text that the command line took");
    Check(chosen.value == expected, "the chooser names another port than the command line read");
  }
  return 0;
}
