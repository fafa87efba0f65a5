#pragma once
// The diagnostics window FTest (class TFTest): a plain memo, hidden at
// start, shown by hot key 0; closing it only hides it. What it shows and
// where it first shows are the application layer's (vpo::app::MainWindow,
// vpo::app::DiagnosticsListing); this class draws it.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/front_end.h"

class QPlainTextEdit;

namespace Ui {
class TFTest;
}

namespace vpo::shell_qt {

class TFTest : public QWidget, public vpo::app::TestFormView {
  Q_OBJECT
 public:
  // `mainForm`: the main window, whose frame the window manager draws as it
  // will draw this window's (none: no frame is allowed for).
  explicit TFTest(const QWidget* mainForm = nullptr);
  ~TFTest() override;

  QPlainTextEdit* Memo2() const;

  // TestFormView.
  bool IsVisible() const override;
  vpo::app::layout::Size FrameSize() const override;
  void Show(std::optional<vpo::app::layout::Point> frameAt) override;
  bool MemoEndsInsideALine() const override;
  std::string_view MemoLineBreak() const override { return "\n"; }
  void InsertAtMemoEnd(const std::string& utf8) override;

 private:
  std::unique_ptr<Ui::TFTest> ui_;
  QPointer<const QWidget> mainForm_;
};

}  // namespace vpo::shell_qt
