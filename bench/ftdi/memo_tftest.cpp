#include "app/diagnostics_listing.h"
#include "memo_under_test.h"
#include "shell_qt/formtest.h"

namespace vpo::bench {
namespace {
// The diagnostics window as a press fills it: through the application
// layer's listing.
class TFTestMemo : public MemoUnderTest {
 public:
  TFTestMemo() { listing_.SetMemo(&form_); }
  LineSink& Sink() override { return listing_; }
  QPlainTextEdit* Memo() override { return form_.Memo2(); }
  QWidget* Window() override { return &form_; }

 private:
  shell_qt::TFTest form_;
  app::DiagnosticsListing listing_;
};
}  // namespace

std::vector<MemoKind> MemosUnderTest() {
  return {{"TFTest", [] { return std::unique_ptr<MemoUnderTest>(std::make_unique<TFTestMemo>()); }},
          {"QPlainTextEdit, appendPlainText per line", MakePlainMemo},
          {"QPlainTextEdit, one insertion per press", MakeBatchMemo}};
}

}  // namespace vpo::bench
