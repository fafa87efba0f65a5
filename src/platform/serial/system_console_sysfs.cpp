// The kernel's console, from sysfs and /proc.
#include <limits.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/serial/system_console.h"
#include "platform/serial/system_files.h"

namespace vpo::platform {
namespace {

// "/dev/ttyS0" gives "ttyS0", a name without a slash is returned whole, and a path ending in '/'
// gives "".
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Among(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The terminal that a console= option names: "ttyS0" of "ttyS0,115200n8",
// of "/dev/ttyS0", and of "0" (the kernel's short form for ttyS0).
std::string ConsoleOptionTerminal(std::string_view value) {
  // With no comma, find gives npos and substr keeps the whole value: "ttyS0,115200n8" becomes
  // "ttyS0".
  value = value.substr(0, value.find(','));
  if (value.starts_with("/dev/")) value.remove_prefix(5);
  // A leading digit takes the short form: "1,9600" becomes "ttyS1".
  if (!value.empty() && value[0] >= '0' && value[0] <= '9') return "ttyS" + std::string(value);
  return std::string(value);
}

}  // namespace

// Names are added without duplicates and never empty. For example, a /dev/serial/by-id link gives
// its own name, then "ttyUSB0" from its target.
std::vector<std::string> TerminalNames(const std::string& path, dev_t device, const std::string& sysfsRoot) {
  std::vector<std::string> names;
  const auto add = [&](std::string_view name) {
    if (!name.empty() && !Among(names, name)) names.emplace_back(name);
  };
  add(BaseName(path));
  char resolved[PATH_MAX];
  // If the path cannot be resolved, the resolved names are simply left out.
  if (realpath(path.c_str(), resolved) != nullptr) {
    const std::string_view node = resolved;
    add(BaseName(node));
    if (node.starts_with("/dev/")) add(node.substr(5));
  }
  const std::string entry =
      sysfsRoot + "/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char target[PATH_MAX];
  // readlink does not terminate the text, so only its n bytes are used. For example, a link to
  // .../tty/ttyS0 adds "ttyS0"; an error or an empty target adds nothing.
  const ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
  if (n > 0) add(BaseName(std::string_view(target, static_cast<size_t>(n))));
  return names;
}

// The four sources are asked in order, and the first match is returned. A file that is missing
// reads as empty and matches nothing. A file that cannot be read stops the search with its
// failure.
Result<std::string> SystemConsoleEvidence(const std::vector<std::string>& names, dev_t device,
                                          const SystemRoots& roots) {
  Result<std::string> evidence;
  bool missing = false;
  // The serial core's flag on the port itself.
  for (const std::string& name : names) {
    // A name with a folder, such as "pts/3", would put an extra folder into the sysfs path, so it
    // is skipped.
    if (name.find('/') != std::string::npos) continue;
    const std::string flag = roots.sysfs + "/class/tty/" + name + "/console";
    Result<std::string> text = ReadSystemFile(flag, &missing);
    if (text.failure) return {{}, std::move(text.failure)};
    // The flag file holds "Y\n"; its words are exactly {"Y"}.
    if (TextWords(text.value) == std::vector<std::string_view>{"Y"}) {
      evidence.value = flag + " is Y";
      return evidence;
    }
  }
  // The consoles that the kernel writes to.
  const std::string active = roots.sysfs + "/class/tty/console/active";
  Result<std::string> text = ReadSystemFile(active, &missing);
  if (text.failure) return {{}, std::move(text.failure)};
  for (std::string_view name : TextWords(text.value)) {
    if (Among(names, name)) {
      evidence.value = std::string(name) + " in " + active;
      return evidence;
    }
  }
  // "ttyS0                -W- (EC  p a)    4:64": the name, then the number.
  const std::string consoles = roots.proc + "/consoles";
  text = ReadSystemFile(consoles, &missing);
  if (text.failure) return {{}, std::move(text.failure)};
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string_view line : TextLines(text.value)) {
    const std::vector<std::string_view> words = TextWords(line);
    // A line matches by its name or by its last word. For example, "4:64" matches device 4:64 even
    // when the name differs.
    if (words.empty() || (!Among(names, words.front()) && words.back() != number)) continue;
    evidence.value = std::string(words.front()) + " in " + consoles;
    return evidence;
  }
  // What the system was started with; the words after "--" are init's.
  const std::string cmdline = roots.proc + "/cmdline";
  text = ReadSystemFile(cmdline, &missing);
  if (text.failure) return {{}, std::move(text.failure)};
  // /proc/cmdline ends with a line end, and TextWords treats that as a blank, so the last option
  // is read cleanly.
  for (std::string_view word : TextWords(text.value)) {
    if (word == "--") break;
    if (!word.starts_with("console=")) continue;
    if (Among(names, ConsoleOptionTerminal(word.substr(8)))) {
      evidence.value = std::string(word) + " on the kernel command line";
      return evidence;
    }
  }
  // An empty value with no failure means nothing says the port carries the console.
  return evidence;
}

}  // namespace vpo::platform
