#pragma once
// The FTDI listing in the diagnostics memo, for every front-end. Each listed
// line is added as a memo adds a line: the line and a line break after it.
// So text that the operator types after a listing is a line of its own,
// and when the memo's last line holds such text, the listing starts on the
// next line rather than joining it.

#include <span>
#include <string>
#include <string_view>

#include "links/line_sink.h"

namespace vpo::app {

// The memo as the listing sees it; the diagnostics window implements it.
class MemoView {
 public:
  // Whether the memo's last line holds text (none after the last line break).
  virtual bool MemoEndsInsideALine() const = 0;
  // What ends a line in this memo ("\n", or "\r\n" in a Windows edit control).
  virtual std::string_view MemoLineBreak() const = 0;
  // Inserts `utf8` at the memo's end, as it stands, leaving the operator's
  // cursor and selection where they are.
  virtual void InsertAtMemoEnd(const std::string& utf8) = 0;

 protected:
  ~MemoView() = default;
};

// The UTF-8 text that appends `cp1251Lines` to a memo: a line break first
// when `endsInsideALine`, then each line followed by `lineBreak`. Nothing for
// no lines.
std::string MemoAppendText(std::span<const std::string_view> cp1251Lines, bool endsInsideALine,
                           std::string_view lineBreak);

// The listing's way into the memo. The links are built with the main window,
// before the diagnostics window exists: lines with no memo to go to yet are
// dropped. Each call inserts once, however many lines it brings.
class DiagnosticsListing : public LineSink {
 public:
  void SetMemo(MemoView* memo) { memo_ = memo; }

  void AppendLine(std::string_view cp1251Line) override { AppendLines({&cp1251Line, 1}); }
  void AppendLines(std::span<const std::string_view> cp1251Lines) override;

 private:
  MemoView* memo_ = nullptr;
};

}  // namespace vpo::app
