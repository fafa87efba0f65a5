#pragma once
// A listing that lives in memory: the lines a link appended, and how they
// were handed over.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "links/line_sink.h"

namespace vpo::test {

class VectorSink : public LineSink {
 public:
  std::vector<std::string> lines;
  std::vector<size_t> batches;  // the size of each AppendLines call
  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
  void AppendLines(std::span<const std::string_view> many) override {
    batches.push_back(many.size());
    LineSink::AppendLines(many);
  }
};

}  // namespace vpo::test
