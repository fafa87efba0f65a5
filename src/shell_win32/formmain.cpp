#include "shell_win32/formmain.h"

#include <vector>

#include "app/exceptions.h"
#include "app/layout.h"
#include "app/placement.h"
#include "app/port_list.h"
#include "app/texts.h"
#include "identification/identification.h"
#include "links/errors.h"
#include "shell_win32/dpi.h"
#include "shell_win32/wide_text.h"
#include "shell_win32/window_owner.h"

namespace vpo::shell_win32 {

namespace layout = vpo::app::layout;

namespace {

constexpr wchar_t kClassName[] = L"TFMain";
// A thin fixed frame with the system menu and a minimise button: no
// maximise button, no resizing.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Layered, drawn fully opaque (alpha 255). Owned by the application window,
// it still has its button on the taskbar.
constexpr DWORD kExStyle = WS_EX_LAYERED | WS_EX_APPWINDOW;

RECT Scaled(const layout::Rect& r, int dpi) {
  const int left = Scale(r.left, dpi);
  const int top = Scale(r.top, dpi);
  return RECT{left, top, left + Scale(r.width, dpi), top + Scale(r.height, dpi)};
}

void Move(HWND control, const RECT& r) {
  SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE MainFrameSize(int dpi) {
  return FrameSize(Scale(layout::kMainClient.width, dpi), Scale(layout::kMainClient.height, dpi), kStyle,
                   kExStyle, dpi);
}

layout::Rect ToRect(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

layout::Rect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return ToRect(info.rcWork);
}

std::vector<std::wstring> Widened(const std::vector<std::string>& items) {
  std::vector<std::wstring> wide;
  wide.reserve(items.size());
  for (const std::string& item : items) wide.push_back(Widen(item));
  return wide;
}

}  // namespace

TFMain::TFMain(Application& app, vpo::app::LinkOptions links) : app_(app), dpi_(SystemDpi()) {
  columnWidths_.fill(layout::kDefaultColumnWidth);
  app_.RegisterFormClass(kClassName, &TFMain::Procedure);
  const SIZE frame = MainFrameSize(dpi_);
  window_ = CreateWindowExW(kExStyle, kClassName, app_.Title().c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.cx, frame.cy, app_.OwnerWindow(), nullptr, app_.Instance(), this);
  if (window_ == nullptr) throw vpo::Error("Cannot create the main window");
  SetLayeredWindowAttributes(window_, 0, 255, LWA_ALPHA);
  app_.SetMainWindow(window_);
  CreateControls();
  // Laid out for the monitor that the window was made on.
  LayOut(WindowDpi(window_), nullptr);

  // The links, with the HID support library held until FormDestroy.
  core_ = std::make_unique<vpo::app::MainWindow>(*this, *this, std::move(links));
  app_.SetMessageHook([this](const MSG& msg) { ApplicationEventsMessage(msg); });
  // The window is complete: its creation handler runs now.
  vpo::app::RunHandler(*this, [this] { core_->FormCreate(); });
}

TFMain::~TFMain() {
  // The window is hidden first, then FormDestroy runs, then the controls go.
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  if (core_) vpo::app::RunHandler(*this, [this] { core_->FormDestroy(); });
  app_.SetMessageHook({});
  core_.reset();
  ComboBoxCOM.reset();
  gridCopy_.reset();
  StringGridInfo.reset();
  if (window_ != nullptr) {
    if (app_.MainWindow() == window_) app_.SetMainWindow(nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  DeleteFonts(font_, gridFont_);
}

void TFMain::DeleteFonts(HFONT font, HFONT gridFont) {
  if (gridFont != nullptr && gridFont != font) DeleteObject(gridFont);
  if (font != nullptr) DeleteObject(font);
}

void TFMain::CreateControls() {
  // Created in tab order: the grid, the button, the combo box; LayOut puts
  // them in place.
  StringGridInfo = std::make_unique<StringGrid>(app_.Instance(), window_, kStringGridInfoId);
  StringGridInfo->SetOnExit([this] { vpo::app::RunHandler(*this, [this] { core_->StringGridInfoExit(); }); });
  gridCopy_ = std::make_unique<GridCopy>(*StringGridInfo, window_);

  const std::wstring caption = Widen(vpo::app::ButtonCaption);
  ButtonInit = CreateWindowExW(
      0, L"BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonInitId)), app_.Instance(), nullptr);

  ComboBoxCOM =
      std::make_unique<PortCombo>(app_.Instance(), window_, kComboBoxCOMId, layout::kPortListVisibleItems);
  if (StringGridInfo->Handle() == nullptr || ButtonInit == nullptr || ComboBoxCOM->Handle() == nullptr) {
    throw vpo::Error("Cannot create the controls of the main window");
  }
  ComboBoxCOM->SetItems(Widened(vpo::app::PortItems()), -1);
  ComboBoxCOM->SetText(Widen(vpo::app::InitialPortText));
  // First in tab order: the grid has the focus when the window first
  // becomes active.
  focused_ = StringGridInfo->Handle();
}

void TFMain::LayOut(int dpi, const RECT* frame) {
  dpi_ = dpi;
  const HFONT oldFont = font_;
  const HFONT oldGridFont = gridFont_;
  font_ = app_.MakeFormFont(Scale(layout::kFontPixelHeight, dpi_));
  gridFont_ = FitGridFont();

  StringGridInfo->SetMetrics(Scale(layout::kGridRowHeight, dpi_), Scale(layout::kGridLineWidth, dpi_),
                             Scale(layout::kCellTextMargin, dpi_));
  for (int col = 0; col < StringGrid::kColumns; ++col) {
    StringGridInfo->SetColumnWidth(col, Scale(columnWidths_[static_cast<size_t>(col)], dpi_));
  }
  Move(StringGridInfo->Handle(), Scaled(layout::kStringGridInfo, dpi_));
  SendMessageW(StringGridInfo->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(gridFont_), TRUE);
  Move(ButtonInit, Scaled(layout::kButtonInit, dpi_));
  SendMessageW(ButtonInit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  const int itemHeight = Scale(layout::kPortItemHeight, dpi_);
  ComboBoxCOM->Place(Scaled(layout::kComboBoxCOM, dpi_), itemHeight);
  ComboBoxCOM->SetFont(font_, Scale(layout::kComboBoxCOM.height, dpi_), itemHeight);

  if (frame != nullptr) {
    SetWindowPos(window_, nullptr, frame->left, frame->top, frame->right - frame->left,
                 frame->bottom - frame->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    const SIZE size = MainFrameSize(dpi_);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  DeleteFonts(oldFont, oldGridFont);
}

// The form font scaled to the screen does not always keep the proportions of
// the 96-DPI design (a bitmap face there, a TrueType one here): where a label
// or the digital identifier would not fit its column whole, the grid's font
// is made a pixel smaller until it does. A clipped digit is a wrong reading.
HFONT TFMain::FitGridFont() {
  std::vector<std::pair<std::wstring, int>> texts;  // text, room in its column
  const int margin = Scale(layout::kCellTextMargin, dpi_);
  for (std::string_view label : vpo::app::RowLabels) {
    texts.emplace_back(Widen(label), Scale(layout::kLabelColumnWidth, dpi_) - margin);
  }
  const vpo::IdentificationResult found{vpo::FoundBy::Serial, std::string(vpo::ModelPrefix) + "65535",
                                        std::string(vpo::FirmwareVersionText),
                                        std::string(vpo::FirmwareDigitalId)};
  for (const std::string& value : vpo::app::ValueCells(found)) {
    texts.emplace_back(Widen(value), Scale(layout::kValueColumnWidth, dpi_) - margin);
  }
  HDC dc = GetDC(nullptr);
  const auto fits = [&](HFONT font) {
    HGDIOBJ old = SelectObject(dc, font);
    bool all = true;
    for (const auto& [text, room] : texts) {
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      all = all && extent.cx <= room;
    }
    SelectObject(dc, old);
    return all;
  };
  HFONT font = font_;
  // Never below the design's own 11 pixels: at 96 DPI the form font stays.
  for (int height = Scale(layout::kFontPixelHeight, dpi_) - 1;
       height >= layout::kFontPixelHeight && !fits(font); --height) {
    if (font != font_) DeleteObject(font);
    font = app_.MakeFormFont(height);
  }
  ReleaseDC(nullptr, dc);
  return font;
}

void TFMain::Show() {
  // Centred on the screen that Windows starts programs on. Moved there from
  // a monitor of another DPI, the window takes that screen's size on the
  // way (WM_DPICHANGED), and is centred again at that size.
  const layout::Rect area = WorkAreaOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  for (int attempt = 0; attempt < 2; ++attempt) {
    const layout::Rect frame = FrameOnScreen();
    const layout::Point place = vpo::app::FirstShowPlace(area, {frame.width, frame.height}, area);
    SetWindowPos(window_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const layout::Rect placed = FrameOnScreen();
    if (placed.width == frame.width && placed.height == frame.height) break;
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void TFMain::ApplicationEventsMessage(const MSG& msg) {
  if (msg.message != WM_HOTKEY || !core_) return;
  core_->HotKeyEvent({vpo::platform::HotKeyEvent::Kind::WindowsHotKey, static_cast<unsigned>(msg.wParam)});
}

// Each time the list opens: the rule says what it offers and which item
// stays chosen; the box only shows it.
void TFMain::RefreshPortItems() {
  std::vector<std::string> listed;
  for (const std::wstring& item : ComboBoxCOM->Items()) listed.push_back(Narrow(item));
  const int chosen = ComboBoxCOM->ItemIndex();
  if (const auto update = vpo::app::UpdatedPortList(listed, vpo::app::PortItems(), chosen, chosen)) {
    ComboBoxCOM->SetItems(Widened(update->items), update->chosen);
  }
}

std::string TFMain::PortText() const {
  return Narrow(ComboBoxCOM->Text());
}

int TFMain::PortItemIndex() const {
  return ComboBoxCOM->ItemIndex();
}

void TFMain::SetCellText(int col, int row, const std::string& text) {
  StringGridInfo->SetCell(col, row, Widen(text));
}

void TFMain::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= StringGrid::kColumns) return;
  columnWidths_[static_cast<size_t>(col)] = width;  // kept for a later DPI
  StringGridInfo->SetColumnWidth(col, Scale(width, dpi_));
}

void TFMain::ClearGridSelection() {
  StringGridInfo->ClearSelection();
}

void TFMain::ShowError(const std::string& caption, const std::string& text) {
  app_.ShowError(caption, text);
}

layout::Rect TFMain::FrameOnScreen() const {
  RECT frame{};
  GetWindowRect(window_, &frame);
  return ToRect(frame);
}

layout::Rect TFMain::WorkArea() const {
  return WorkAreaOf(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
}

std::unique_ptr<vpo::platform::GlobalHotKeys> TFMain::CreateHotKeys() {
  return vpo::platform::MakeGlobalHotKeys({nullptr, reinterpret_cast<std::uintptr_t>(window_)});
}

void TFMain::SetTestForm(vpo::app::TestFormView* form) {
  core_->SetTestForm(form);
}

void TFMain::SetJournal(vpo::app::WindowJournal* journal) {
  core_->SetJournal(journal);
}

LRESULT CALLBACK TFMain::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TFMain* form = WindowOwner(window, message, lParam, &TFMain::window_);
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->app_.HandleMessage(window, message, wParam, lParam,
                                  [&] { return form->Handle(message, wParam, lParam); });
}

LRESULT TFMain::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonInitId && HIWORD(wParam) == BN_CLICKED && core_) {
        core_->ButtonInitClick();
        return 0;
      }
      if (LOWORD(wParam) == kComboBoxCOMId && HIWORD(wParam) == CBN_DROPDOWN && ComboBoxCOM) {
        RefreshPortItems();
        return 0;
      }
      break;
    case WM_MEASUREITEM: {
      // Sent while the combo box is being made, before its object exists.
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX && item->CtlID == kComboBoxCOMId) {
        PortCombo::MeasureItem(*item, Scale(layout::kPortItemHeight, dpi_));
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX && item->CtlID == kComboBoxCOMId && ComboBoxCOM) {
        ComboBoxCOM->DrawItem(*item);
        return TRUE;
      }
      break;
    }
    case WM_GETDPISCALEDSIZE: {
      // Asked before a move to a monitor of another DPI: the fixed size is
      // the layout's at that DPI, to the pixel.
      const SIZE size = MainFrameSize(static_cast<int>(wParam));
      *reinterpret_cast<SIZE*>(lParam) = size;
      return TRUE;
    }
    case WM_DPICHANGED:
      // On a monitor of another DPI: fonts, controls and grid from the
      // layout again, the window where the system puts it.
      LayOut(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // FormClose, then the loop ends; the window itself is freed with the
      // forms when the program ends.
      if (core_) vpo::app::RunHandler(*this, [this] { core_->FormClose(); });
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focused_ = focus;
      } else if (focused_ != nullptr && IsWindow(focused_)) {
        SetFocus(focused_);
      }
      return 0;
    case WM_SETFOCUS:
      if (focused_ != nullptr && IsWindow(focused_)) SetFocus(focused_);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace vpo::shell_win32
