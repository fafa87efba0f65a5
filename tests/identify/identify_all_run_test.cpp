// vpo-identify --all in a process that has not one descriptor free: no port
// can be probed, and the run says so and is an error, never "none found".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "all_instruments.h"
#include "instrument_simulator.h"
#include "support/child_process.h"
#include "support/pty.h"
#include "support/vector_sink.h"

namespace vpo::identify {
namespace {

TEST(IdentifyAllWithNoDescriptorFree, IsAnErrorThatNamesEveryPortAndWhy) {
  sim::InstrumentSimulator instrument;
  instrument.Start();
  test::Pty quiet;
  test::Pty warmUp;  // probed first, in the child, with descriptors to spare
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "rows");
    const test::ChildResult child = test::RunInChild([&] {
      {
        // The same with descriptors to spare first: the sanitizers check a
        // dynamic type the first time they meet it through a pipe of their own.
        test::VectorSink listing;
        IdentifyAll({{warmUp.Path()}, {}, json, false}, listing, nullptr);
      }
      // The lowest free number as the limit: not one more open succeeds.
      const int lowest = dup(STDERR_FILENO);
      close(lowest);
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(lowest);
      if (lowest < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
      test::VectorSink listing;
      const AllRun run = IdentifyAll({{instrument.Path(), quiet.Path()}, {}, json, false}, listing, nullptr);
      std::string said = std::to_string(run.status) + "\n" + run.output + "--\n";
      for (const std::string& message : run.messages) said += message;
      return said;
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    const std::string reason = ": not opened: not one file descriptor is free (the process may have ";
    EXPECT_TRUE(child.text.starts_with(std::string("2\n") + (json ? "[]\n" : "") + "--\n")) << child.text;
    for (const std::string& port : {instrument.Path(), quiet.Path()}) {
      EXPECT_NE(child.text.find("vpo-identify: serial: " + port + reason), std::string::npos) << child.text;
    }
  }
  EXPECT_TRUE(instrument.HostBytes().empty());
  EXPECT_TRUE(quiet.ReadAll().empty());
}

}  // namespace
}  // namespace vpo::identify
