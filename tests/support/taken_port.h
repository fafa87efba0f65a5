#pragma once
// A port box whose port another program takes in the middle of a press
// (Linux): the chooser's text is read at every open of the port, and just
// before the given open another process opens the port the common way and
// makes it exclusive (serial_open_port_helper --exclusive). Deterministic:
// the port is held when the open that follows begins.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "links/port_chooser.h"
#include "support/child_process.h"

namespace vpo::test {

class PortTakenAtOpen : public PortChooser {
 public:
  // `helper`: the serial_open_port_helper program. `open`: the open (1 for
  // the first) before which the port is taken; 2 is the word read's after
  // the probe's.
  PortTakenAtOpen(std::string helper, std::string path, int open = 2)
      : helper_(std::move(helper)), path_(std::move(path)), open_(open) {}

  std::string PortText() const override {
    if (++opens_ == open_) {
      holder_ = std::make_unique<ChildProcess>(std::vector<std::string>{helper_, "--exclusive", path_});
      taken_ = holder_->WaitForLine("held", std::chrono::seconds(10));
    }
    return path_;
  }
  int PortItemIndex() const override { return -1; }

  // Whether the other program held the port when it was to.
  bool Taken() const { return taken_; }

  // Why the port is busy, as the open that follows the taking says: the
  // other program by its process name (the kernel keeps 15 characters of it)
  // and number.
  std::string BusyText() const {
    const std::string program = helper_.substr(helper_.rfind('/') + 1).substr(0, 15);
    return "the port is busy (open in " + program + ", process " +
           std::to_string(holder_ ? holder_->Pid() : -1) + ")";
  }

 private:
  std::string helper_;
  std::string path_;
  int open_;
  mutable int opens_ = 0;
  mutable std::unique_ptr<ChildProcess> holder_;
  mutable bool taken_ = false;
};

}  // namespace vpo::test
