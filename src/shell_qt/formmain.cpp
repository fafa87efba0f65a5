#include "shell_qt/formmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "app/layout.h"
#include "app/texts.h"
#include "links/serial_port_names.h"
#include "shell_qt/application.h"
#include "shell_qt/formtest.h"
#include "shell_qt/hotkey_fallback.h"
#include "shell_qt/hotkey_filter.h"
#include "shell_qt/port_combo_box.h"
#include "shell_qt/window_style.h"
#include "ui_formmain.h"

namespace vpo::shell {

namespace {

namespace layout = vpo::app::layout;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Draws a cell's text 2 pixels in from its left edge, as a string grid does,
// rather than behind the style's wider item margins: at the form font the
// 32 digits of the identifier need nearly all of the value column's 214
// pixels, and a clipped digit is a wrong reading.
class GridCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();
    QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);  // background, selection

    QColor colour = cell.palette.color((cell.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>() && !(cell.state & QStyle::State_Selected)) {
      colour = foreground.value<QBrush>().color();
    }
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(colour);
    painter->drawText(cell.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
    painter->restore();
  }
};

}  // namespace

TFMain::TFMain(QWidget* parent, LinkOptions links) : QWidget(parent), ui_(std::make_unique<Ui::TFMain>()) {
  // The form font comes first, so that the controls are laid out in it as
  // they are created rather than first in the application's font and then
  // again.
  ApplyFormStyle(this);
  ui_->setupUi(this);
  setWindowTitle(FromUtf8(vpo::app::ApplicationTitle()));
  ui_->ButtonInit->setText(FromUtf8(std::string(vpo::app::ButtonCaption)));
  // A thin fixed frame with the system menu and a minimise button: no
  // maximise button, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(layout::kMainClientWidth, layout::kMainClientHeight);
  SetUpPortChooser();
  SetUpGrid();
  connect(ui_->ButtonInit, &QPushButton::clicked, this,
          [this] { Application::RunHandler([this] { ButtonInitClick(); }); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The focus leaves the grid for another control of this window.
    if (old == ui_->StringGridInfo && now != nullptr && now->window() == this) {
      Application::RunHandler([this] { StringGridInfoExit(); });
    }
  });
  CentreOnScreen();                 // where it is when first shown
  ui_->StringGridInfo->setFocus();  // first in tab order: focused on activation

  // The links, with the HID support library held until FormDestroy.
  FCore = std::make_unique<vpo::app::MainWindow>(*this, *this, FListing, std::move(links));
  ApplicationEvents = std::make_unique<HotKeyEventFilter>(*FCore);

  // The window is complete: its creation handler runs now.
  Application::RunHandler([this] { FormCreate(); });
  SetUpHotKeyFallback();
}

TFMain::~TFMain() {
  // The window is hidden first, then FormDestroy runs, then the controls go.
  hide();
  Application::RunHandler([this] { FormDestroy(); });
  ApplicationEvents.reset();  // the filter goes before the window it calls
  FHotKeyFallback.reset();
  FCore.reset();
}

void TFMain::SetUpPortChooser() {
  PortComboBox* combo = ui_->ComboBoxCOM;
  for (const std::string& item : vpo::app::PortItems(FSerialDeviceDir)) combo->addItem(FromUtf8(item));
  // The edit text starts as "COM1", which is not a chosen item.
  combo->setCurrentIndex(-1);
  combo->setEditText(FromUtf8(std::string(vpo::app::InitialPortText)));
  // Typed text is completed to the first item beginning with it, the
  // completed part highlighted (Qt's inline completion). Typing never adds
  // an item, and leaving the field does not turn the typed text into a choice.
  combo->setInsertPolicy(QComboBox::NoInsert);
  if (QCompleter* completer = combo->completer()) {
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
  }
  QLineEdit* edit = combo->lineEdit();
  QObject::disconnect(edit, &QLineEdit::editingFinished, combo, nullptr);
  connect(combo, &QComboBox::activated, this, [this](int index) { FPortItemIndex = index; });
  connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { FPortItemIndex = -1; });
  combo->SetBeforePopup([this] { Application::RunHandler([this] { RefreshPortItems(); }); });
}

void TFMain::SetUpHotKeyFallback() {
  // Where the system lets no program grab keys (Wayland), the hot keys come
  // through the desktop portal or the program's own windows instead.
  if (FCore->HotKeysAvailable()) return;
  FHotKeyFallback = std::make_unique<HotKeyFallback>(
      this, [this](int id) { Application::RunHandler([this, id] { ApplicationEventsMessage(id); }); });
}

void TFMain::SetSerialDeviceDirectory(std::string dir) {
  FSerialDeviceDir = std::move(dir);
  RefreshPortItems();
}

void TFMain::RefreshPortItems() {
  PortComboBox* combo = ui_->ComboBoxCOM;
  const std::vector<std::string> items = vpo::app::PortItems(FSerialDeviceDir);
  QStringList present;
  for (size_t i = vpo::kComPortItemCount; i < items.size(); ++i) present << FromUtf8(items[i]);
  QStringList listed;
  for (int i = vpo::kComPortItemCount; i < combo->count(); ++i) listed << combo->itemText(i);
  if (present == listed) return;

  // An adapter item that is chosen (or current in the list) stays so while
  // its adapter is there, wherever it moves; the fixed items never move.
  const auto indexAfter = [&](int index) {
    if (index < vpo::kComPortItemCount) return index;
    const qsizetype at = present.indexOf(listed.value(index - vpo::kComPortItemCount));
    return at < 0 ? -1 : vpo::kComPortItemCount + static_cast<int>(at);
  };
  const int current = indexAfter(combo->currentIndex());
  FPortItemIndex = indexAfter(FPortItemIndex);
  // Removing the current item would put another item's text into the edit
  // field: the operator's text and cursor are put back as they were.
  QLineEdit* edit = combo->lineEdit();
  const QString text = edit->text();
  const int cursor = edit->cursorPosition();
  {
    const QSignalBlocker blocker(combo);
    while (combo->count() > vpo::kComPortItemCount) combo->removeItem(combo->count() - 1);
    combo->addItems(present);
    combo->setCurrentIndex(current);
    edit->setText(text);
  }
  edit->setCursorPosition(cursor);
}

void TFMain::SetUpGrid() {
  QTableWidget* grid = ui_->StringGridInfo;
  // Three rows, two columns, added here rather than in the layout: there
  // they would come before the headers are hidden, and sizing a visible
  // header loads its bold font, which nothing else in the window uses.
  grid->setRowCount(layout::kGridRows);
  grid->setColumnCount(layout::kGridColumns);
  grid->setItemDelegate(new GridCellDelegate(grid));
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int row = 0; row < grid->rowCount(); ++row) grid->setRowHeight(row, layout::kGridRowHeight);
  // The label column is fixed: drawn in the button-face colour, never
  // current nor selected. Its items exist from the start (empty until
  // FormCreate writes the labels); the value column has no items, so no text
  // at all.
  const QPalette& palette = grid->palette();
  for (int row = 0; row < grid->rowCount(); ++row) {
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::NoItemFlags);
    item->setBackground(palette.button());
    item->setForeground(palette.buttonText());
    grid->setItem(row, layout::kLabelColumn, item);
  }
}

void TFMain::CentreOnScreen() {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

std::string TFMain::PortText() const {
  return ui_->ComboBoxCOM->currentText().toStdString();
}

int TFMain::PortItemIndex() const {
  return FPortItemIndex;
}

QString TFMain::CellText(int col, int row) const {
  const QTableWidgetItem* item = ui_->StringGridInfo->item(row, col);
  return item != nullptr ? item->text() : QString();
}

void TFMain::SetCellText(int col, int row, const QString& text) {
  QTableWidget* grid = ui_->StringGridInfo;
  QTableWidgetItem* item = grid->item(row, col);
  if (item == nullptr) {
    item = new QTableWidgetItem();
    // Value cells: selectable, never editable.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    grid->setItem(row, col, item);
  }
  item->setText(text);
}

QTableWidget* TFMain::StringGridInfo() const {
  return ui_->StringGridInfo;
}
QPushButton* TFMain::ButtonInit() const {
  return ui_->ButtonInit;
}
QComboBox* TFMain::ComboBoxCOM() const {
  return ui_->ComboBoxCOM;
}

void TFMain::SetCellText(int col, int row, const std::string& text) {
  SetCellText(col, row, FromUtf8(text));
}

void TFMain::SetColumnWidth(int col, int width) {
  ui_->StringGridInfo->setColumnWidth(col, width);
}

void TFMain::ClearGridSelection() {
  ui_->StringGridInfo->selectionModel()->clear();
}

void TFMain::ShowTestForm() {
  if (FTestForm != nullptr) FTestForm->ShowFromHotKey(this);
}

void TFMain::ShowError(const std::string& caption, const std::string& text) {
  Application::PresentError(FromUtf8(caption), FromUtf8(text));
}

vpo::platform::HotKeyTarget TFMain::HotKeyTarget() {
  return NativeHotKeyTarget(this);
}

void TFMain::closeEvent(QCloseEvent* event) {
  FormClose(event);
  FHotKeyFallback.reset();  // released with the hot keys
  QWidget::closeEvent(event);
}

void TFMain::SetTestForm(TFTest* form) {
  FTestForm = form;
  FListing.SetTarget(form);
}

}  // namespace vpo::shell
