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
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "app/exceptions.h"
#include "app/layout.h"
#include "app/placement.h"
#include "app/port_list.h"
#include "app/texts.h"
#include "shell_qt/application.h"
#include "shell_qt/grid_copy.h"
#include "shell_qt/hotkey_fallback.h"
#include "shell_qt/hotkey_filter.h"
#include "shell_qt/port_combo_box.h"
#include "shell_qt/window_style.h"
#include "ui_formmain.h"

namespace vpo::shell_qt {

namespace {

namespace layout = vpo::app::layout;
using vpo::app::RunHandler;

// Draws a cell's text at the grid's cell margin from its left edge, as a
// string grid does, rather than behind the style's wider item margins: at
// the form font the 32 digits of the identifier need nearly all of the value
// column's width, and a clipped digit is a wrong reading.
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
    painter->drawText(cell.rect.adjusted(layout::kCellTextMargin, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
  }
};

}  // namespace

TFMain::TFMain(vpo::app::LinkOptions links) : ui_(std::make_unique<Ui::TFMain>()) {
  // The form font comes first, so that the controls are laid out in it as
  // they are created rather than first in the application's font and then
  // again.
  ApplyFormStyle(this);
  ui_->setupUi(this);
  setWindowTitle(FromUtf8(vpo::app::ApplicationTitle()));
  ui_->ButtonInit->setText(FromUtf8(vpo::app::ButtonCaption));
  // A thin fixed frame with the system menu and a minimise button: no
  // maximise button, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(ToQSize(layout::kMainClient));
  ui_->ComboBoxCOM->setGeometry(ToQRect(layout::kComboBoxCOM));
  ui_->ButtonInit->setGeometry(ToQRect(layout::kButtonInit));
  ui_->StringGridInfo->setGeometry(ToQRect(layout::kStringGridInfo));
  SetUpPortChooser();
  SetUpGrid();
  gridCopy_ = new GridCopy(ui_->StringGridInfo);
  connect(ui_->ButtonInit, &QPushButton::clicked, this,
          [this] { RunHandler(*this, [this] { core_->ButtonInitClick(); }); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The focus leaves the grid for another control of this window.
    if (old == ui_->StringGridInfo && now != nullptr && now->window() == this) {
      RunHandler(*this, [this] { core_->StringGridInfoExit(); });
    }
  });
  // Where it is when first shown. The frame is not known before then: the
  // window itself is centred.
  const layout::Rect area = WorkArea();
  const layout::Point place = vpo::app::FirstShowPlace(area, layout::kMainClient, area);
  move(place.x, place.y);
  ui_->StringGridInfo->setFocus();  // first in tab order: focused on activation

  // The links, with the HID support library held until FormDestroy.
  core_ = std::make_unique<vpo::app::MainWindow>(*this, *this, std::move(links));
  ApplicationEvents = std::make_unique<HotKeyEventFilter>(*core_);

  // The window is complete: its creation handler runs now.
  RunHandler(*this, [this] { core_->FormCreate(); });
  SetUpHotKeyFallback();
}

TFMain::~TFMain() {
  // The window is hidden first, then FormDestroy runs, then the controls go.
  hide();
  RunHandler(*this, [this] { core_->FormDestroy(); });
  ApplicationEvents.reset();  // the filter goes before the window it calls
  hotKeyFallback_.reset();
  // The controls go after this body, when this class's members are gone
  // already: the one among them that has the focus gives it up then, and
  // the focus handler must not hear of it.
  QObject::disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  core_.reset();
}

void TFMain::SetUpPortChooser() {
  PortComboBox* combo = ui_->ComboBoxCOM;
  combo->setMaxVisibleItems(layout::kPortListVisibleItems);
  combo->SetItems(vpo::app::PortItems(serialDeviceDir_), -1);
  // The edit text starts as "COM1", which is not a chosen item.
  combo->setEditText(FromUtf8(vpo::app::InitialPortText));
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
  connect(combo, &QComboBox::activated, this, [this](int index) { portItemIndex_ = index; });
  connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { portItemIndex_ = -1; });
  combo->SetBeforePopup([this] { RunHandler(*this, [this] { RefreshPortItems(); }); });
}

void TFMain::SetUpHotKeyFallback() {
  // Where the system lets no program grab keys (Wayland), the hot keys come
  // through the desktop portal or the program's own windows instead.
  if (core_->HotKeysAvailable()) return;
  hotKeyFallback_ = std::make_unique<HotKeyFallback>(
      this, [this](int id) { RunHandler(*this, [this, id] { core_->ApplicationEventsMessage(id); }); });
}

void TFMain::SetSerialDeviceDirectory(std::string dir) {
  serialDeviceDir_ = std::move(dir);
  RefreshPortItems();
}

// Each time the list opens: the rule says what it offers and which item
// stays chosen; the box only shows it.
void TFMain::RefreshPortItems() {
  PortComboBox* combo = ui_->ComboBoxCOM;
  const std::optional<vpo::app::PortListUpdate> update = vpo::app::UpdatedPortList(
      combo->Items(), vpo::app::PortItems(serialDeviceDir_), combo->currentIndex(), portItemIndex_);
  if (!update) return;
  portItemIndex_ = update->chosen;
  combo->SetItems(update->items, update->current);
}

void TFMain::SetUpGrid() {
  QTableWidget* grid = ui_->StringGridInfo;
  grid->horizontalHeader()->setMinimumSectionSize(1);
  grid->verticalHeader()->setMinimumSectionSize(1);
  grid->horizontalHeader()->setDefaultSectionSize(layout::kDefaultColumnWidth);
  grid->verticalHeader()->setDefaultSectionSize(layout::kGridRowHeight);
  // Three rows, two columns, added here after the headers are hidden:
  // sizing a visible header loads its bold font, which nothing else in the
  // window uses.
  grid->setRowCount(layout::kGridRows);
  grid->setColumnCount(layout::kGridColumns);
  grid->setItemDelegate(new GridCellDelegate(grid));
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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

std::string TFMain::PortText() const {
  return ui_->ComboBoxCOM->currentText().toStdString();
}

int TFMain::PortItemIndex() const {
  return portItemIndex_;
}

QString TFMain::CellText(int col, int row) const {
  const QTableWidgetItem* item = ui_->StringGridInfo->item(row, col);
  return item != nullptr ? item->text() : QString();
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

void TFMain::SetTestForm(vpo::app::TestFormView* form) {
  core_->SetTestForm(form);
}

void TFMain::SetJournal(vpo::app::WindowJournal* journal) {
  core_->SetJournal(journal);
}

void TFMain::Show() {
  show();
}

void TFMain::SetCellText(int col, int row, const std::string& text) {
  QTableWidget* grid = ui_->StringGridInfo;
  QTableWidgetItem* item = grid->item(row, col);
  if (item == nullptr) {
    item = new QTableWidgetItem();
    // Value cells: selectable, never editable.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    grid->setItem(row, col, item);
  }
  item->setText(FromUtf8(text));
}

void TFMain::SetColumnWidth(int col, int width) {
  ui_->StringGridInfo->setColumnWidth(col, width);
}

void TFMain::ClearGridSelection() {
  ui_->StringGridInfo->selectionModel()->clear();
}

void TFMain::ShowError(const std::string& caption, const std::string& text) {
  if (Application* app = Application::Instance()) {
    app->ShowError(caption, text);
  } else {
    ShowErrorBox(caption, text);
  }
}

vpo::app::layout::Rect TFMain::FrameOnScreen() const {
  return FromQRect(frameGeometry());
}

vpo::app::layout::Rect TFMain::WorkArea() const {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? FromQRect(screen->availableGeometry()) : FromQRect(frameGeometry());
}

std::unique_ptr<vpo::platform::GlobalHotKeys> TFMain::CreateHotKeys() {
  return vpo::platform::MakeGlobalHotKeys(NativeHotKeyTarget(this));
}

void TFMain::closeEvent(QCloseEvent* event) {
  RunHandler(*this, [this] { core_->FormClose(); });
  hotKeyFallback_.reset();  // released with the hot keys
  QWidget::closeEvent(event);
}

}  // namespace vpo::shell_qt
