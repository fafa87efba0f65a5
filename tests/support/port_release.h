#pragma once
// The check that a signal gives back every port a program holds: for the
// serial port's own tests and for vpo-identify --all.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <vector>

#include "support/child_process.h"
#include "support/pty.h"

namespace vpo::test {

// `program` holds every one of `ports` exclusively now. Ends it with
// `signal`: the signal still ends it, and no port stays exclusive.
inline void ExpectSignalGivesEveryPortBack(ChildProcess& program, int signal,
                                           const std::vector<std::unique_ptr<Pty>>& ports) {
  for (const auto& pty : ports) ASSERT_TRUE(Exclusive(pty->Device())) << pty->Path() << " not held";
  program.Signal(signal);
  const int status = program.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  for (const auto& pty : ports) EXPECT_FALSE(Exclusive(pty->Device())) << pty->Path() << " left exclusive";
}

}  // namespace vpo::test
