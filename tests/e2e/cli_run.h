#pragma once
// Running vpo-identify as a script would: through the shell, its standard
// output, standard error and exit status kept apart. For the end-to-end
// tests of the command-line identifier.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vpo::test {

struct CliRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A new empty file of this test's own: ctest runs the cases of a program
// side by side. Empty when none can be made.
inline std::string TempFile(const std::string& prefix) {
  std::string path = testing::TempDir() + prefix + "_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  return path;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with `args` through the shell, behind `prefix` (a command
// that starts it, such as a test bed).
inline CliRun RunCli(const std::string& program, const std::string& args, const std::string& prefix = {}) {
  const std::string errFile = TempFile("cli_stderr");
  if (errFile.empty()) return CliRun{};
  const std::string command = prefix + program + " " + args + " 2>" + errFile;
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = Slurp(errFile);
  unlink(errFile.c_str());
  return run;
}

}  // namespace vpo::test
