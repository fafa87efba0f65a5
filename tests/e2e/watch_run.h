#pragma once
// Running vpo-identify --watch for the end-to-end tests: started with
// --verbose, its lines taken one by one as they come, each waited for with a
// generous deadline (nothing depends on how fast they come), and stopped with
// a signal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "support/child_process.h"

namespace vpo::test {

using namespace std::chrono_literals;

inline constexpr const char* kIdentifier = "365855C93D425F2EAA3A55EEB4813D26";
inline constexpr auto kDeadline = 20s;  // for a line that must come
inline constexpr auto kQuiet = 1500ms;  // for a line that must not come

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line that --watch writes for an event, after its time: the row of
// --all.
inline std::string Row(const std::string& link, const std::string& where, const std::string& number) {
  return link + "\t" + where + "\tЗЕЛ-ВРТ/" + number + "\tV10.20\t" + kIdentifier;
}

class WatchRun {
 public:
  ~WatchRun() {
    watcher_.reset();
    if (!errFile_.empty()) unlink(errFile_.c_str());
  }

  // Starts vpo-identify --watch --verbose with `args` (through env, after
  // `environment`: "NAME=VALUE", "-u NAME"); true once it listens and has
  // looked at what is there, which it says. (Events sent before then could
  // come faster than it takes them, and a test bed gives up on a listener
  // whose queue is full.)
  [[nodiscard]] bool Start(const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {}) {
    if (!errFile_.empty()) unlink(errFile_.c_str());
    errFile_ = TempFile("watch_stderr");
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {VPO_IDENTIFY, "--watch", "--verbose"});
    argv.insert(argv.end(), args.begin(), args.end());
    watcher_ = std::make_unique<ChildProcess>(argv, errFile_);
    lines_.clear();
    return ErrSays("vpo-identify: watching ");
  }

  // Whether the watcher's standard error says `text` by the deadline.
  bool ErrSays(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!Contains(Err(), text)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // The line that the watcher wrote for `event` ("found", "gone") with
  // `part` in it, waited for until `deadline`; each line is taken once.
  std::optional<std::string> Take(const std::string& event, const std::string& part,
                                  std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (size_t i = 0;; ++i) {
      if (i == lines_.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        std::optional<std::string> line = watcher_->NextLine(std::max(left, 0ms));
        if (!line) return std::nullopt;
        lines_.push_back(std::move(*line));
      }
      if (lines_[i].starts_with(event + "\t") && Contains(lines_[i], part)) {
        std::string line = std::move(lines_[i]);
        lines_.erase(lines_.begin() + static_cast<long>(i));
        return line;
      }
    }
  }
  bool Saw(const std::string& event, const std::string& part,
           std::chrono::milliseconds deadline = kDeadline) {
    return Take(event, part, deadline).has_value();
  }
  // The first line not taken yet, waited for until `deadline`.
  std::optional<std::string> NextLine(std::chrono::milliseconds deadline = kDeadline) {
    if (lines_.empty()) return watcher_->NextLine(deadline);
    std::string line = std::move(lines_.front());
    lines_.erase(lines_.begin());
    return line;
  }
  // Lines written and not taken.
  std::string Untaken() {
    while (std::optional<std::string> line = watcher_->NextLine(0ms)) lines_.push_back(std::move(*line));
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

  std::string Err() const { return Slurp(errFile_); }

  int Stop(int signal = SIGTERM) {
    watcher_->Signal(signal);
    return watcher_->Wait(kDeadline);
  }

 private:
  std::unique_ptr<ChildProcess> watcher_;
  std::vector<std::string> lines_;  // written and not taken yet
  std::string errFile_;
};

}  // namespace vpo::test
