#include "shell_qt/formtest.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/layout.h"
#include "app/texts.h"
#include "shell_qt/window_style.h"
#include "ui_formtest.h"

namespace vpo::shell_qt {

namespace layout = vpo::app::layout;

TFTest::TFTest(const QWidget* mainForm) : ui_(std::make_unique<Ui::TFTest>()), mainForm_(mainForm) {
  ApplyFormStyle(this);  // first: the memo is created in the form font
  ui_->setupUi(this);
  setWindowTitle(FromUtf8(vpo::app::TestFormCaption));
  // Until it is first shown a window has no frame, so its outer size is its
  // own size.
  resize(ToQSize(layout::kTestFormOuter));
  ui_->Memo2->setGeometry(ToQRect(layout::kMemo2));
  // Closing only hides the window; it never keeps the program running.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui_->Memo2->setFont(font());
}

TFTest::~TFTest() = default;

QPlainTextEdit* TFTest::Memo2() const {
  return ui_->Memo2;
}

bool TFTest::IsVisible() const {
  return isVisible();
}

layout::Size TFTest::FrameSize() const {
  const QRect frame = frameGeometry();
  return {frame.width(), frame.height()};
}

void TFTest::Show(std::optional<layout::Point> frameAt) {
  if (frameAt) {
    // Frame margins are known only for a window that has been shown: borrow
    // those of the main window, which the window manager decorates alike,
    // so that the outer size stays what it was.
    const layout::Size outer = FrameSize();
    QMargins frame;
    if (mainForm_ != nullptr && mainForm_->isVisible()) {
      const QRect around = mainForm_->frameGeometry();
      const QRect inner = mainForm_->geometry();
      frame = QMargins(inner.left() - around.left(), inner.top() - around.top(),
                       around.right() - inner.right(), around.bottom() - inner.bottom());
    }
    resize(outer.width - frame.left() - frame.right(), outer.height - frame.top() - frame.bottom());
    move(frameAt->x, frameAt->y);  // a window's position is its frame's
  }
  show();
}

bool TFTest::MemoEndsInsideALine() const {
  return !ui_->Memo2->document()->lastBlock().text().isEmpty();
}

void TFTest::InsertAtMemoEnd(const std::string& utf8) {
  QPlainTextEdit* memo = ui_->Memo2;
  QScrollBar* bar = memo->verticalScrollBar();
  const bool atBottom = bar->value() == bar->maximum();
  // One insertion at the end of the document, through a cursor of its own:
  // the operator's cursor and selection stay where they are, and the layout
  // and the scroll bar are updated once per listing rather than once per
  // line, however long the memo has grown.
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FromUtf8(utf8));
  if (atBottom) bar->setValue(bar->maximum());
}

}  // namespace vpo::shell_qt
