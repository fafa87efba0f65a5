/*
 * Turns CP1251 listing lines into a single UTF-8 insertion at the memo's end, using the memo's own
 * line break. Example: {"a","b"} after typed text, with "\r\n", gives "\r\na\r\nb\r\n".
 */
#include "app/diagnostics_listing.h"

#include "platform/text/text_codec.h"

namespace vpo::app {

std::string MemoAppendText(std::span<const std::string_view> cp1251Lines, bool endsInsideALine,
                           std::string_view lineBreak) {
  std::string text;
  if (cp1251Lines.empty()) return text;
  if (endsInsideALine) text += lineBreak;
  for (std::string_view line : cp1251Lines) {
    text += platform::Cp1251ToUtf8(line);
    text += lineBreak;
  }
  return text;
}

void DiagnosticsListing::AppendLines(std::span<const std::string_view> cp1251Lines) {
  // With no memo set yet the lines are dropped.
  if (memo_ == nullptr || cp1251Lines.empty()) return;
  memo_->InsertAtMemoEnd(MemoAppendText(cp1251Lines, memo_->MemoEndsInsideALine(), memo_->MemoLineBreak()));
}

}  // namespace vpo::app
