// The yardstick for the start-up of vpo-analyzer, written for the benchmark:
// a Qt program with the same controls and nothing of the program's own. The
// fixed window in the form font, the editable combo box of 30 ports, the
// button, the grid with its three labels painted, the hidden memo window,
// and the two hot keys grabbed on the X server. Its window is titled
// "same-controls-qt". The geometry is the program's (app/layout.h).
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "app/layout.h"

namespace {

namespace layout = vpo::app::layout;

QRect ToQRect(const layout::Rect& r) {
  return QRect(r.left, r.top, r.width, r.height);
}

// Ctrl+Alt+R and Alt+Enter, with and without NumLock and CapsLock, as a
// program that holds them system-wide grabs them.
void GrabHotKeys() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  const struct {
    xcb_keysym_t keysym;
    uint16_t modifiers;
  } keys[] = {{'r', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1}, {0xff0d, XCB_MOD_MASK_1}};
  for (const auto& key : keys) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key.keysym);
    if (codes == nullptr) continue;
    // Every grab of a key sent, then their answers collected.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
      for (int lock : {0, int{XCB_MOD_MASK_2}, int{XCB_MOD_MASK_LOCK}, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK}) {
        cookies.push_back(xcb_grab_key_checked(c, 0, root, static_cast<uint16_t>(key.modifiers | lock), *code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
    for (xcb_void_cookie_t cookie : cookies) std::free(xcb_request_check(c, cookie));
    std::free(codes);
  }
  xcb_key_symbols_free(symbols);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
  font.setPixelSize(layout::kFontPixelHeight);

  QWidget window;
  window.setFont(font);
  window.setBackgroundRole(QPalette::Button);
  window.setAutoFillBackground(true);
  window.setWindowTitle(QStringLiteral("same-controls-qt"));
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  window.setFixedSize(layout::kMainClient.width, layout::kMainClient.height);

  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  combo->setGeometry(ToQRect(layout::kComboBoxCOM));
  combo->setMaxVisibleItems(layout::kPortListVisibleItems);
  for (int n = 1; n <= 30; ++n) combo->addItem(QStringLiteral("COM%1").arg(n));
  combo->setEditText(QStringLiteral("COM1"));

  auto* button = new QPushButton(QStringLiteral("Инициализация"), &window);
  button->setGeometry(ToQRect(layout::kButtonInit));

  auto* grid = new QTableWidget(&window);
  grid->setGeometry(ToQRect(layout::kStringGridInfo));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setRowCount(layout::kGridRows);
  grid->setColumnCount(layout::kGridColumns);
  grid->setColumnWidth(0, layout::kLabelColumnWidth);
  grid->setColumnWidth(1, layout::kValueColumnWidth);
  const char* labels[] = {"Модель прибора", "Номер версии ПО", "Цифровой идентификатор ПО"};
  for (int row = 0; row < layout::kGridRows; ++row) {
    grid->setRowHeight(row, layout::kGridRowHeight);
    grid->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(labels[row])));
  }

  QWidget memoWindow;  // never shown
  memoWindow.setFont(font);
  memoWindow.resize(layout::kTestFormOuter.width, layout::kTestFormOuter.height);
  auto* memo = new QPlainTextEdit(&memoWindow);
  memo->setGeometry(ToQRect(layout::kMemo2));

  GrabHotKeys();
  window.show();
  return app.exec();
}
