// The yardstick for the start-up of vpo-analyzer.exe, written for the
// benchmark: a Win32 program with the same controls and nothing of the
// program's own. The fixed, layered window in the form font, the drop-down
// combo box of 30 ports, the button, a grid painted with its three labels,
// the hidden memo window, the two hot keys, and version 6 of the common
// controls (its manifest). Its window is titled "same-controls-win32". The
// geometry is the program's (app/layout.h), scaled to the screen as the
// program scales it.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/layout.h"

namespace {

namespace layout = vpo::app::layout;

// dpi starts at the design DPI, so Scale returns pixels unchanged until wWinMain reads the
// screen's vertical DPI.
int dpi = layout::kDesignDpi;
// The font is shared by Child and GridProcedure. It is created before any child window and deleted
// only after the message loop ends.
HFONT font = nullptr;

// MulDiv multiplies and then divides with a 64-bit intermediate, and it rounds. If kDesignDpi were
// 96, at 144 dpi 100 pixels would become 150.
int Scale(int pixels) {
  return MulDiv(pixels, dpi, layout::kDesignDpi);
}

// A nonzero height is used as given, already in screen pixels, and is not scaled again. The combo
// box needs this because its window height includes its drop-down list.
HWND Child(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, const layout::Rect& r,
           HWND parent, HINSTANCE instance, int height = 0) {
  HWND child = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, Scale(r.left),
                               Scale(r.top), Scale(r.width), height != 0 ? height : Scale(r.height), parent,
                               nullptr, instance, nullptr);
  // FALSE skips a redraw, since no window is shown yet.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// Only WM_PAINT is handled here. The whole client area is filled first, so the `line` pixels left
// between label cells keep the window colour. kLabels is indexed by row, so kGridRows must not
// exceed its three entries.
LRESULT CALLBACK GridProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  static const wchar_t* const kLabels[] = {L"Модель прибора", L"Номер версии ПО",
                                           L"Цифровой идентификатор ПО"};
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int rowHeight = Scale(layout::kGridRowHeight);
  const int line = Scale(layout::kGridLineWidth);
  for (int row = 0; row < layout::kGridRows; ++row) {
    // Rows sit at a pitch of rowHeight plus line. With 20 and 1, row 2 starts at 42.
    const int top = row * (rowHeight + line);
    RECT label{0, top, Scale(layout::kLabelColumnWidth), top + rowHeight};
    FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &label, BDR_RAISEDINNER, BF_RECT);
    // Passing ETO_CLIPPED with &label keeps long labels inside their cell.
    ExtTextOutW(dc, label.left + Scale(layout::kCellTextMargin), top + Scale(layout::kCellTextMargin),
                ETO_CLIPPED, &label, kLabels[row], static_cast<UINT>(wcslen(kLabels[row])), nullptr);
  }
  EndPaint(window, &ps);
  return 0;
}

// WM_CLOSE ends the loop without destroying the window. The memo window shares this class, so
// closing it would do the same.
LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The DPI must be read before the font and the windows are created, because each of them goes
  // through Scale.
  HDC screen = GetDC(nullptr);
  dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  font = CreateFontW(-Scale(layout::kFontPixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");

  WNDCLASSW form{};
  form.lpfnWndProc = &FormProcedure;
  form.hInstance = instance;
  form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  form.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  form.lpszClassName = L"SameControlsForm";
  RegisterClassW(&form);
  WNDCLASSW grid{};
  grid.style = CS_HREDRAW | CS_VREDRAW;
  grid.lpfnWndProc = &GridProcedure;
  grid.hInstance = instance;
  grid.lpszClassName = L"SameControlsGrid";
  RegisterClassW(&grid);

  // WS_CLIPCHILDREN keeps the form's background from painting over the grid and the other
  // children.
  constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, Scale(layout::kMainClient.width), Scale(layout::kMainClient.height)};
  // This turns the scaled client size into the outer size for this style and extended style, with
  // no menu. Both the creation and the centring below use it.
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_LAYERED);
  HWND window = CreateWindowExW(WS_EX_LAYERED, L"SameControlsForm", L"same-controls-win32", kStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  // Full opacity (255), so the window looks ordinary but is mapped as a layered one.
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);

  Child(L"SameControlsGrid", L"", WS_TABSTOP, WS_EX_CLIENTEDGE, layout::kStringGridInfo, window, instance);
  Child(L"BUTTON", L"Инициализация", WS_TABSTOP | BS_PUSHBUTTON, 0, layout::kButtonInit, window, instance);
  HWND combo = Child(
      WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 0, layout::kComboBoxCOM, window, instance,
      Scale(layout::kComboBoxCOM.height + layout::kPortListVisibleItems * layout::kPortItemHeight));
  for (int n = 1; n <= 30; ++n) {
    const std::wstring item = L"COM" + std::to_wstring(n);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  // This sets the text of the edit part; no list item is selected.
  SetWindowTextW(combo, L"COM1");

  // The memo window, never shown.
  HWND memoWindow = CreateWindowExW(0, L"SameControlsForm", L"memo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, Scale(layout::kTestFormOuter.width),
                                    Scale(layout::kTestFormOuter.height), window, nullptr, instance, nullptr);
  Child(L"EDIT", L"", WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE,
        layout::kMemo2, memoWindow, instance);

  // No WM_HOTKEY handling exists here, so presses go to DefWindowProcW. The registration itself is
  // what gets timed.
  RegisterHotKey(window, 0, MOD_CONTROL | MOD_ALT, 'R');
  RegisterHotKey(window, 1, MOD_ALT, VK_RETURN);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The window is centred on the work area of the primary monitor. A 1920 wide area with a 400
  // wide frame puts its left edge at 760.
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
               area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNORMAL);
  // UpdateWindow sends WM_PAINT at once, so the grid is painted before the loop begins.
  UpdateWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The window still exists at this point, because WM_CLOSE posted a quit instead of destroying
  // it.
  UnregisterHotKey(window, 0);
  UnregisterHotKey(window, 1);
  DeleteObject(font);
  return 0;
}
