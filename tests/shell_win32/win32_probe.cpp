// A driver of vpo-analyzer.exe from outside, for the Wine tests: it finds
// the program's windows and reads or works them through window messages,
// the way another program (or a screen reader) could. Every command prints
// one JSON object on standard output.
//
//   win32_probe pids                 the processes that show a main window
//   win32_probe window [PID]         the main window, its controls, FormTest
//   win32_probe press [RUNS]         clicks "Инициализация" RUNS times (default 1);
//                                    the time of each press (-1: it showed a message box)
//   win32_probe type TEXT            types TEXT into the port box, after clearing it
//   win32_probe set-port TEXT        sets the port box's text
//   win32_probe grid-click COL ROW   a click into a cell of the result grid
//   win32_probe grid-key KEY         up, down, home, end or tab into the grid
//   win32_probe grid-menu ITEM ROW   a right click on ROW's value cell, then item
//                                    ITEM (1, 2) of the context menu chosen by keys
//   win32_probe clipboard            the clipboard's Unicode text (null: none)
//   win32_probe set-clipboard TEXT   puts TEXT on the clipboard
//   win32_probe memo                 the lines of Memo2, and while FormTest shows, the
//                                    ink of each on the screen (its dark pixels)
//   win32_probe message-box [ok]     the program's message box; "ok" closes it
//   win32_probe close-test-form      closes FormTest as its close button does
//   win32_probe move-test-form X Y   puts FormTest's top left corner at X, Y on the screen
//   win32_probe close                closes the main window
//   win32_probe window-at X Y        the class of the top-level window at a point of the screen
//   win32_probe open-com NAME        whether NAME can be opened for exclusive use
//   win32_probe listen SECONDS       a window "vpo-key-listener" that reports every
//                                    Enter it receives, one JSON line each
//   win32_probe resources FILE       a program's version information and manifest
//
// PID (or the environment variable VPO_PROBE_PID) picks one copy of the
// program when two run.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "probe_json.h"

namespace {

using vpo::probe::Json;
using vpo::probe::Utf8;

constexpr int kGridId = 100;
constexpr int kButtonId = 101;
constexpr int kComboId = 102;
constexpr UINT kGridGetSelection = WM_APP + 1;
constexpr UINT kGridGetClippedCells = WM_APP + 2;
constexpr UINT kTimeoutMs = 30000;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Json(const RECT& r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  return buffer;
}

std::string Json(long long value) {
  return std::to_string(value);
}

// Collects "key": value pairs into one object.
class Object {
 public:
  Object& Add(const char* key, const std::string& json) {
    text_ += (text_.empty() ? "{" : ", ");
    text_ += "\"";
    text_ += key;
    text_ += "\": " + json;
    return *this;
  }
  std::string Str() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kTimeoutMs, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                      kTimeoutMs, &copied);
  text.resize(copied);
  return text;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

DWORD WantedPid(int argc, char** argv, int index) {
  if (argc > index) return static_cast<DWORD>(std::strtoul(argv[index], nullptr, 10));
  const char* env = std::getenv("VPO_PROBE_PID");
  return env != nullptr ? static_cast<DWORD>(std::strtoul(env, nullptr, 10)) : 0;
}

struct Search {
  const wchar_t* className;
  DWORD pid;
  HWND found;
};

// A top-level window of class `className` (of process `pid`, unless 0).
HWND FindTopLevel(const wchar_t* className, DWORD pid) {
  Search search{className, pid, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (std::wstring(name) == s->className && (s->pid == 0 || owner == s->pid)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The main window, waited for up to 20 s.
HWND MainWindow(DWORD pid) {
  for (int i = 0; i < 200; ++i) {
    HWND window = FindTopLevel(L"TFMain", pid);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(100);
  }
  std::printf("{\"error\": \"no main window\"}\n");
  std::exit(3);
}

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Waits until the window's thread takes messages again (a press has ended,
// or a modal message box runs its own loop).
void WaitIdle(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, &ignored);
}

std::string ControlJson(HWND main, HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return Object()
      .Add("id", Json(static_cast<long long>(GetDlgCtrlID(control))))
      .Add("class", Json(std::wstring(name)))
      .Add("rect", Json(ChildRect(main, control)))
      .Add("style", Json(static_cast<long long>(GetWindowLongW(control, GWL_STYLE))))
      .Add("exStyle", Json(static_cast<long long>(GetWindowLongW(control, GWL_EXSTYLE))))
      .Str();
}

// [[col, row], ...] from the grid's bit mask.
std::string ClippedCellsJson(LRESULT mask) {
  std::string list = "[";
  for (int bit = 0; bit < 6; ++bit) {
    if ((mask & (LRESULT{1} << bit)) == 0) continue;
    list += (list.size() > 1 ? ", " : "") +
            ("[" + std::to_string(bit / 3) + ", " + std::to_string(bit % 3) + "]");
  }
  return list + "]";
}

std::string GridJson(HWND grid) {
  const LRESULT selection = Send(grid, kGridGetSelection);
  return Object()
      .Add("text", Json(TextOf(grid)))
      .Add("selection", selection < 0 ? "null"
                                      : "[" + std::to_string(LOWORD(selection)) + ", " +
                                            std::to_string(HIWORD(selection)) + "]")
      .Add("clippedCells", ClippedCellsJson(Send(grid, kGridGetClippedCells)))
      .Str();
}

std::string ComboJson(HWND combo) {
  std::string items = "[";
  const auto count = static_cast<int>(Send(combo, CB_GETCOUNT));
  for (int i = 0; i < count; ++i) {
    const auto length = static_cast<size_t>(Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)));
    std::wstring item(length + 1, L'\0');
    Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(length);
    items += (i > 0 ? ", " : "") + Json(item);
  }
  items += "]";
  HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
  const LRESULT selection = edit != nullptr ? Send(edit, EM_GETSEL) : 0;
  RECT client{};
  GetClientRect(combo, &client);
  return Object()
      .Add("client", Json(client))
      .Add("editRect", edit != nullptr ? Json(ChildRect(combo, edit)) : "null")
      .Add("items", items)
      .Add("text", Json(TextOf(combo)))
      .Add("itemIndex", Json(static_cast<long long>(Send(combo, CB_GETCURSEL))))
      .Add("itemHeight", Json(static_cast<long long>(Send(combo, CB_GETITEMHEIGHT, 0))))
      .Add("visibleItems", Json(static_cast<long long>(Send(combo, CB_GETMINVISIBLE))))
      .Add("editSelection",
           "[" + std::to_string(LOWORD(selection)) + ", " + std::to_string(HIWORD(selection)) + "]")
      .Str();
}

std::string WindowJson(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  // Wine draws the frame of a layered window itself: the client area's
  // place on the screen comes from the window, not from X.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return Object()
      .Add("caption", Json(TextOf(window)))
      .Add("clientOrigin", "[" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + "]")
      .Add("visible", Json(IsWindowVisible(window) != FALSE))
      .Add("rect", Json(outer))
      .Add("client", Json(client))
      .Add("style", Json(static_cast<long long>(GetWindowLongW(window, GWL_STYLE))))
      .Add("exStyle", Json(static_cast<long long>(GetWindowLongW(window, GWL_EXSTYLE))))
      .Str();
}

int Window(DWORD pid) {
  HWND main = MainWindow(pid);
  pid = ProcessOf(main);
  BYTE alpha = 0;
  DWORD flags = 0;
  const BOOL layered = GetLayeredWindowAttributes(main, nullptr, &alpha, &flags);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &monitor);

  std::string tabOrder = "[";
  HWND first = GetNextDlgTabItem(main, nullptr, FALSE);
  HWND control = first;
  for (int i = 0; control != nullptr && i < 10; ++i) {
    tabOrder += (i > 0 ? ", " : "") + std::to_string(GetDlgCtrlID(control));
    control = GetNextDlgTabItem(main, control, FALSE);
    if (control == first) break;
  }
  tabOrder += "]";
  std::string controls = "[";
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    controls += (controls.size() > 1 ? ", " : "") + ControlJson(main, child);
  }
  controls += "]";

  Object out;
  // How the window is aware of DPI: 0 not at all, 1 the system's, 2 each
  // monitor's; null where Windows cannot say.
  using ContextOfWindow = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto contextOf = reinterpret_cast<ContextOfWindow>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  const auto awarenessOf = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  std::string awareness = "null";
  if (contextOf != nullptr && awarenessOf != nullptr) {
    const DPI_AWARENESS value = awarenessOf(contextOf(main));
    if (value != DPI_AWARENESS_INVALID) awareness = Json(static_cast<long long>(value));
  }
  out.Add("pid", Json(static_cast<long long>(pid)))
      .Add("dpiAwareness", awareness)
      .Add("main", WindowJson(main))
      .Add("alpha", layered && (flags & LWA_ALPHA) ? Json(static_cast<long long>(alpha)) : "null")
      .Add("workArea", Json(monitor.rcWork))
      .Add("controls", controls)
      .Add("tabOrder", tabOrder)
      .Add("grid", GridJson(GetDlgItem(main, kGridId)))
      .Add("combo", ComboJson(GetDlgItem(main, kComboId)))
      .Add("button", Json(TextOf(GetDlgItem(main, kButtonId))));
  HWND focus = nullptr;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gui)) focus = gui.hwndFocus;
  out.Add("focusId", Json(static_cast<long long>(focus != nullptr ? GetDlgCtrlID(focus) : 0)));
  if (HWND test = FindTopLevel(L"TFTest", pid)) {
    HWND memo = GetWindow(test, GW_CHILD);
    out.Add("testForm", WindowJson(test));
    // Who owns whom: the two forms, and the window that owns them.
    HWND owner = GetWindow(main, GW_OWNER);
    wchar_t ownerClass[64] = {};
    if (owner != nullptr) GetClassNameW(owner, ownerClass, 64);
    out.Add("owners",
            Object()
                .Add("main", Json(static_cast<long long>(reinterpret_cast<INT_PTR>(owner))))
                .Add("testForm",
                     Json(static_cast<long long>(reinterpret_cast<INT_PTR>(GetWindow(test, GW_OWNER)))))
                .Add("mainHandle", Json(static_cast<long long>(reinterpret_cast<INT_PTR>(main))))
                .Add("testFormHandle", Json(static_cast<long long>(reinterpret_cast<INT_PTR>(test))))
                .Add("ownerCaption", Json(owner != nullptr ? TextOf(owner) : L""))
                .Add("ownerVisible", Json(owner != nullptr && IsWindowVisible(owner)))
                .Add("ownerOwned", Json(owner != nullptr && GetWindow(owner, GW_OWNER) != nullptr))
                .Add("ownerProcess", Json(owner != nullptr && ProcessOf(owner) == pid))
                .Str());
    if (memo != nullptr) {
      out.Add("memo", ControlJson(test, memo));
      out.Add("memoLimit", Json(static_cast<long long>(Send(memo, EM_GETLIMITTEXT))));
    }
  }
  std::printf("%s\n", out.Str().c_str());
  return 0;
}

// One click of the button: BN_CLICKED sent to the main window, as the button
// itself sends it, so the handler has run when the reply comes. Waits for
// the reply, or for a message box of the program (the handler is then still
// inside), at most 60 s. The time in milliseconds, or -1 for a box.
double Click(HWND main, HWND button) {
  static bool replied = false;
  replied = false;
  const auto start = std::chrono::steady_clock::now();
  SendMessageCallbackW(
      main, WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button),
      [](HWND, UINT, ULONG_PTR, LRESULT) { replied = true; }, 0);
  const DWORD pid = ProcessOf(main);
  while (!replied) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (replied) break;
    if (FindTopLevel(L"#32770", pid) != nullptr) return -1;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      std::printf("{\"error\": \"the press did not end within 60 s\"}\n");
      std::exit(3);
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int Press(DWORD pid, int runs) {
  HWND main = MainWindow(pid);
  HWND button = GetDlgItem(main, kButtonId);
  std::string times = "[";
  for (int i = 0; i < runs; ++i) {
    const double ms = Click(main, button);
    times += (i > 0 ? ", " : "") + std::to_string(ms);
    if (ms < 0) break;
  }
  times += "]";
  std::printf("%s\n",
              Object().Add("pressMs", times).Add("grid", GridJson(GetDlgItem(main, kGridId))).Str().c_str());
  return 0;
}

// The combo box's edit field (its info record cannot cross processes).
HWND ComboEdit(HWND main) {
  return FindWindowExW(GetDlgItem(main, kComboId), nullptr, L"Edit", nullptr);
}

int Type(DWORD pid, const std::wstring& text) {
  HWND main = MainWindow(pid);
  HWND edit = ComboEdit(main);
  Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  for (wchar_t c : text) Send(edit, WM_CHAR, c, 1);
  std::printf("%s\n", ComboJson(GetDlgItem(main, kComboId)).c_str());
  return 0;
}

int SetPort(DWORD pid, const std::wstring& text) {
  HWND main = MainWindow(pid);
  Send(GetDlgItem(main, kComboId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  std::printf("%s\n", ComboJson(GetDlgItem(main, kComboId)).c_str());
  return 0;
}

// A point inside a cell of the grid (client pixels, as a mouse message's
// lParam): near the left edge of the label column, near the right edge of
// the value column, half-way down the row.
LPARAM CellPoint(HWND grid, int col, int row) {
  RECT client{};
  GetClientRect(grid, &client);
  const int rowHeight = client.bottom / 3;
  return MAKELPARAM(col == 0 ? 10 : client.right - 10, row * rowHeight + rowHeight / 2);
}

int GridClick(DWORD pid, int col, int row) {
  HWND main = MainWindow(pid);
  HWND grid = GetDlgItem(main, kGridId);
  // Sent, not posted: handled when the call returns.
  Send(grid, WM_LBUTTONDOWN, MK_LBUTTON, CellPoint(grid, col, row));
  Send(grid, WM_LBUTTONUP, 0, CellPoint(grid, col, row));
  std::printf("%s\n", GridJson(grid).c_str());
  return 0;
}

int GridKey(DWORD pid, const std::string& key) {
  HWND main = MainWindow(pid);
  HWND grid = GetDlgItem(main, kGridId);
  const WPARAM vk = key == "up"     ? VK_UP
                    : key == "down" ? VK_DOWN
                    : key == "home" ? VK_HOME
                    : key == "end"  ? VK_END
                                    : VK_TAB;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const DWORD thread = GetWindowThreadProcessId(main, nullptr);
  if (vk == VK_TAB) {
    // Tab goes through the program's message loop, which moves the focus:
    // posted, then waited for.
    GetGUIThreadInfo(thread, &gui);
    HWND before = gui.hwndFocus;
    PostMessageW(grid, WM_KEYDOWN, vk, 1);
    PostMessageW(grid, WM_KEYUP, vk, 0xC0000001);
    for (int i = 0; i < 100 && gui.hwndFocus == before; ++i) {
      Sleep(20);
      GetGUIThreadInfo(thread, &gui);
    }
    WaitIdle(main);
  } else {
    Send(grid, WM_KEYDOWN, vk, 1);
    Send(grid, WM_KEYUP, vk, 0xC0000001);
  }
  GetGUIThreadInfo(thread, &gui);
  std::printf("%s\n", Object()
                          .Add("grid", GridJson(grid))
                          .Add("focusId",
                               Json(static_cast<long long>(gui.hwndFocus ? GetDlgCtrlID(gui.hwndFocus) : 0)))
                          .Str()
                          .c_str());
  return 0;
}

// The dark pixels of each line of `memo` as the screen shows them (its own
// drawing, read back from the screen): [count, ...] for the lines from the
// first shown, while the memo is on the screen; null otherwise.
std::string MemoInkJson(HWND memo) {
  if (memo == nullptr || !IsWindowVisible(memo)) return "null";
  RECT client{};
  GetClientRect(memo, &client);
  POINT origin{0, 0};
  ClientToScreen(memo, &origin);
  const int width = client.right;
  const int height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const DWORD*>(bits);
  const auto dark = [&](int x, int y) {
    const DWORD p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return (GetRValue(p) + GetGValue(p) + GetBValue(p)) < 3 * 128;
  };
  // A line runs from its first character's top to the next line's; the
  // last, which has no next, is as high as the one before it.
  const auto lineTop = [&](int line) {
    const LRESULT first = Send(memo, EM_LINEINDEX, static_cast<WPARAM>(line));
    const LRESULT position = first < 0 ? -1 : Send(memo, EM_POSFROMCHAR, static_cast<WPARAM>(first));
    return position < 0 ? -1 : static_cast<int>(static_cast<short>(HIWORD(position)));
  };
  std::string list = "[";
  const auto lines = static_cast<int>(Send(memo, EM_GETLINECOUNT));
  const auto firstShown = static_cast<int>(Send(memo, EM_GETFIRSTVISIBLELINE));
  int lineHeight = 0;
  for (int line = firstShown; line + 1 < lines; ++line) {
    const int top = lineTop(line);
    const int next = lineTop(line + 1);
    if (next > top) lineHeight = next - top;
    const int bottom = std::min(next > top ? next : top + lineHeight, height);
    if (top < 0 || bottom <= top) break;
    long long ink = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) ink += dark(x, y) ? 1 : 0;
    list += (list.size() > 1 ? ", " : "") + std::to_string(ink);
  }
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  return list + "]";
}

// Waits until a popup menu of process `pid` shows; null after 10 s.
HWND WaitForMenu(DWORD pid) {
  for (int i = 0; i < 200; ++i) {
    HWND menu = FindTopLevel(L"#32768", pid);
    if (menu != nullptr && IsWindowVisible(menu)) return menu;
    Sleep(50);
  }
  return nullptr;
}

int GridMenu(DWORD pid, int item, int row) {
  HWND main = MainWindow(pid);
  HWND grid = GetDlgItem(main, kGridId);
  const LPARAM at = CellPoint(grid, 1, row);
  // The press is handled before the release: the release opens the menu,
  // whose loop runs until an item is chosen, so it is posted.
  Send(grid, WM_RBUTTONDOWN, MK_RBUTTON, at);
  PostMessageW(grid, WM_RBUTTONUP, 0, at);
  HWND menu = WaitForMenu(ProcessOf(main));
  if (menu != nullptr) {
    for (int i = 0; i < item; ++i) {
      PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 1);
      PostMessageW(menu, WM_KEYUP, VK_DOWN, 0xC0000001);
    }
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(menu, WM_KEYUP, VK_RETURN, 0xC0000001);
    for (int i = 0; i < 200 && IsWindowVisible(menu); ++i) Sleep(50);
    WaitIdle(main);
  }
  std::printf("%s\n", Object().Add("menu", Json(menu != nullptr)).Add("grid", GridJson(grid)).Str().c_str());
  return 0;
}

int Clipboard() {
  std::string text = "null";
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Json(std::wstring(chars));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  std::printf("{\"text\": %s}\n", text.c_str());
  return 0;
}

int SetClipboard(const std::string& utf8) {
  const std::wstring text = Wide(utf8);
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  std::printf("{}\n");
  return 0;
}

int Memo(DWORD pid) {
  HWND main = MainWindow(pid);
  HWND test = FindTopLevel(L"TFTest", ProcessOf(main));
  HWND memo = test != nullptr ? GetWindow(test, GW_CHILD) : nullptr;
  const std::wstring text = memo != nullptr ? TextOf(memo) : L"";
  std::string lines = "[";
  size_t start = 0;
  bool firstLine = true;
  while (start <= text.size()) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines += (firstLine ? "" : ", ") + Json(text.substr(start, end - start));
    firstLine = false;
    start = end + 2;
  }
  lines += "]";
  std::printf("%s\n", Object()
                          .Add("length", Json(static_cast<long long>(text.size())))
                          .Add("lines", lines)
                          .Add("ink", MemoInkJson(memo))
                          .Str()
                          .c_str());
  return 0;
}

int WindowAt(int x, int y) {
  HWND window = WindowFromPoint(POINT{x, y});
  HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
  wchar_t name[64] = {};
  if (root != nullptr) GetClassNameW(root, name, 64);
  std::printf("%s\n", Object().Add("class", Json(std::wstring(name))).Str().c_str());
  return 0;
}

int MessageBoxCommand(DWORD pid, bool ok) {
  HWND main = MainWindow(pid);
  HWND box = nullptr;
  for (int i = 0; i < 100 && box == nullptr; ++i) {
    box = FindTopLevel(L"#32770", ProcessOf(main));
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) {
    std::printf("{\"box\": null}\n");
    return 0;
  }
  HWND textControl = GetDlgItem(box, 0xFFFF);
  bool icon = false;  // an icon shows beside the text
  std::string buttons = "[";
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (!IsWindowVisible(child)) continue;
    if (std::wstring(name) == L"Button") buttons += (buttons.size() > 1 ? ", " : "") + Json(TextOf(child));
    if (std::wstring(name) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      icon = true;
  }
  buttons += "]";
  std::printf("%s\n", Object()
                          .Add("box", Object()
                                          .Add("caption", Json(TextOf(box)))
                                          .Add("text", Json(textControl ? TextOf(textControl) : L""))
                                          .Add("ownedByMain", Json(GetWindow(box, GW_OWNER) == main))
                                          .Add("icon", Json(icon))
                                          .Add("buttons", buttons)
                                          .Str())
                          .Add("mainEnabled", Json(IsWindowEnabled(main) != FALSE))
                          .Str()
                          .c_str());
  if (ok) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
  }
  return 0;
}

int CloseTestForm(DWORD pid) {
  HWND main = MainWindow(pid);
  HWND test = FindTopLevel(L"TFTest", ProcessOf(main));
  if (test != nullptr) {
    Send(test, WM_SYSCOMMAND, SC_CLOSE, 0);  // as its close button does
  }
  std::printf("%s\n", test != nullptr ? WindowJson(test).c_str() : "{}");
  return 0;
}

int MoveTestForm(DWORD pid, int x, int y) {
  HWND main = MainWindow(pid);
  HWND test = FindTopLevel(L"TFTest", ProcessOf(main));
  if (test != nullptr) SetWindowPos(test, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::printf("%s\n", test != nullptr ? WindowJson(test).c_str() : "{}");
  return 0;
}

int Close(DWORD pid) {
  HWND main = MainWindow(pid);
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  std::printf("{}\n");
  return 0;
}

int OpenCom(const std::string& name) {
  HANDLE port =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD error = port == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  std::printf("{\"opened\": %s, \"error\": %lu}\n", port != INVALID_HANDLE_VALUE ? "true" : "false", error);
  return 0;
}

LRESULT CALLBACK ListenerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam == VK_RETURN) {
    std::printf("{\"enter\": true, \"alt\": %s}\n", (GetKeyState(VK_MENU) & 0x8000) ? "true" : "false");
    std::fflush(stdout);
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

int Listen(int seconds) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ListenerProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = L"VpoKeyListener";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(L"VpoKeyListener", L"vpo-key-listener", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                              50, 300, 120, nullptr, nullptr, wc.hInstance, nullptr);
  std::printf("{\"listening\": true}\n");
  std::fflush(stdout);
  SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) DestroyWindow(window);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

int Pids() {
  std::vector<DWORD> pids;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"TFMain" && IsWindowVisible(window)) {
          reinterpret_cast<std::vector<DWORD>*>(data)->push_back(ProcessOf(window));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&pids));
  std::string list = "[";
  for (size_t i = 0; i < pids.size(); ++i) list += (i > 0 ? ", " : "") + std::to_string(pids[i]);
  std::printf("{\"pids\": %s]}\n", list.c_str());
  return 0;
}

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return L"";
  }
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

int Resources(const std::string& file) {
  const std::wstring path = Wide(file);
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  const bool hasVersion =
      !info.empty() && GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  std::string fileVersion = "null";
  if (hasVersion && VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) &&
      fixed) {
    fileVersion = "[" + std::to_string(HIWORD(fixed->dwFileVersionMS)) + ", " +
                  std::to_string(LOWORD(fixed->dwFileVersionMS)) + ", " +
                  std::to_string(HIWORD(fixed->dwFileVersionLS)) + ", " +
                  std::to_string(LOWORD(fixed->dwFileVersionLS)) + "]";
  }
  std::string manifest;
  if (HMODULE module =
          LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
      if (HGLOBAL data = LoadResource(module, resource)) {
        manifest.assign(static_cast<const char*>(LockResource(data)), SizeofResource(module, resource));
      }
    }
    FreeLibrary(module);
  }
  std::printf("%s\n",
              Object()
                  .Add("fileVersion", fileVersion)
                  .Add("productVersion", Json(hasVersion ? VersionString(info, L"ProductVersion") : L""))
                  .Add("productName", Json(hasVersion ? VersionString(info, L"ProductName") : L""))
                  .Add("originalFilename", Json(hasVersion ? VersionString(info, L"OriginalFilename") : L""))
                  .Add("manifest", Json(Wide(manifest)))
                  .Str()
                  .c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: win32_probe COMMAND [ARGS] (see the source)\n");
  return 2;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const std::string arg = argc > 2 ? argv[2] : "";
  if (command == "pids") return Pids();
  if (command == "window") return Window(WantedPid(argc, argv, 2));
  if (command == "press") return Press(WantedPid(argc, argv, 3), argc > 2 ? std::atoi(argv[2]) : 1);
  if (command == "type" && argc > 2) return Type(WantedPid(argc, argv, 3), Wide(arg));
  if (command == "set-port" && argc > 2) return SetPort(WantedPid(argc, argv, 3), Wide(arg));
  if (command == "grid-click" && argc > 3)
    return GridClick(WantedPid(argc, argv, 4), std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "grid-key" && argc > 2) return GridKey(WantedPid(argc, argv, 3), arg);
  if (command == "grid-menu" && argc > 3)
    return GridMenu(WantedPid(argc, argv, 4), std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "clipboard") return Clipboard();
  if (command == "set-clipboard" && argc > 2) return SetClipboard(arg);
  if (command == "memo") return Memo(WantedPid(argc, argv, 2));
  if (command == "message-box") return MessageBoxCommand(WantedPid(argc, argv, 3), arg == "ok");
  if (command == "close-test-form") return CloseTestForm(WantedPid(argc, argv, 2));
  if (command == "move-test-form" && argc > 3)
    return MoveTestForm(WantedPid(argc, argv, 4), std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "close") return Close(WantedPid(argc, argv, 2));
  if (command == "window-at" && argc > 3) return WindowAt(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "open-com" && argc > 2) return OpenCom(arg);
  if (command == "resources" && argc > 2) return Resources(arg);
  if (command == "listen") return Listen(argc > 2 ? std::atoi(argv[2]) : 30);
  return Usage();
}

}  // namespace

// The arguments as they were given, in UTF-8: a char argv would hold them in
// the ANSI code page, which has no room for Cyrillic in every locale.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
