#pragma once
// Programs whose umockdev test beds must reach other processes too (the
// program under test, a libudev monitor in a child) run under umockdev's
// preloaded library themselves: main() starts the program again with it in
// LD_PRELOAD, which every child then inherits.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vpo::test {

inline constexpr const char* kUmockdevPreload = "libumockdev-preload.so.0";

// Whether this process runs under umockdev's preloaded library.
inline bool UnderUmockdevPreload() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// Starts this program again with `before` (a ':'-separated list, may be
// empty) and umockdev's library in front of what LD_PRELOAD holds. Returns
// only when that fails, with status 2. (A sanitizer's runtime then no longer
// comes first; it works all the same, as the sanitized build's options say.)
inline int RunAgainUnderUmockdevPreload(char** argv, const std::string& before = {}) {
  const char* preload = std::getenv("LD_PRELOAD");
  const std::string preloads = (before.empty() ? std::string() : before + ":") + kUmockdevPreload +
                               (preload != nullptr ? std::string(":") + preload : "");
  setenv("LD_PRELOAD", preloads.c_str(), 1);
  execv("/proc/self/exe", argv);
  std::perror("execv");
  return 2;
}

}  // namespace vpo::test
