#pragma once
// The diagnostics listing of a main window. The links are built with the
// main window, before the diagnostics window exists, so they are given this
// forwarder, which the front-end points at the diagnostics window once there
// is one. Lines with nowhere to go yet are dropped.

#include <span>
#include <string_view>

#include "links/line_sink.h"

namespace vpo::app {

class ListingForwarder : public LineSink {
 public:
  void SetTarget(LineSink* target) { target_ = target; }

  void AppendLine(std::string_view cp1251Line) override {
    if (target_ != nullptr) target_->AppendLine(cp1251Line);
  }
  void AppendLines(std::span<const std::string_view> cp1251Lines) override {
    if (target_ != nullptr) target_->AppendLines(cp1251Lines);
  }

 private:
  LineSink* target_ = nullptr;
};

}  // namespace vpo::app
