// What the installer test needs done inside Wine: read a file's version
// information and icon, see the mark of a running program, run a command
// line exactly as written, and read and work the pages of the installer's
// window. Commands that report print one JSON value on standard output.
//
//   installer_probe resources FILE     version information and the icon (JSON)
//   installer_probe marked NAME        whether the mutexes Global\NAME and
//                                      Local\NAME exist (JSON)
//   installer_probe run COMMAND_LINE   runs it as given (no quoting added) and
//                                      ends with its status
//   installer_probe wait-gone EXE SECONDS  until no process runs EXE (file
//                                      name); status 1 if one still does
//   installer_probe windows EXE        the shown top-level windows of the
//                                      processes running EXE, with every
//                                      control in them (JSON)
//   installer_probe click EXE ID       clicks control ID in the one of those
//                                      windows that takes input
//   installer_probe end EXE            ends every process that runs EXE
//   installer_probe hold               prints "holding", then runs until its
//                                      standard input ends
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe_json.h"

namespace {

using vpo::probe::Json;
using vpo::probe::Utf8;

// --- resources ---------------------------------------------------------------

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* key) {
  // The Translation value is read as language and code-page pairs. Only the first pair is used,
  // and a value shorter than one pair gives an empty string.
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &length) ||
      length < sizeof(Translation))
    return {};
  // Each WORD becomes four hex digits. For example, language 0x0409 and code page 0x04b0 give
  // \StringFileInfo\040904b0\ProductName.
  wchar_t path[128];
  std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage,
                key);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) || !value) return {};
  // length counts wide characters and may include the closing null, which is dropped so it does
  // not reach the JSON. For example, "Setup" with its null has length 6 and yields "Setup".
  return std::wstring(value, length > 0 && value[length - 1] == L'\0' ? length - 1 : length);
}

// The group icon's directory entry, as stored in RT_GROUP_ICON.
#pragma pack(push, 2)
struct GroupIconEntry {
  // With packing at 2, each entry is 14 bytes (4 + 2 + 2 + 4 + 2), so entries[i] steps through the
  // directory exactly as stored. A width of 0 stands for 256.
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// The first name, as FindResourceW takes it ("#103" for an id).
BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<std::wstring*>(found) =
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
  // FALSE stops the enumeration after the first name. EnumResourceNamesW then reports failure,
  // which IconJson ignores because the name is already stored.
  return FALSE;
}

// Takes the first group icon, looks up each of its images as RT_ICON by id, and gives a JSON array
// of width, size and FNV-1a hash per image. It gives "null" when the module has no group icon.
std::string IconJson(HMODULE module) {
  std::wstring group;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, FirstName,
                     reinterpret_cast<LONG_PTR>(&group));
  HRSRC groupResource = group.empty() ? nullptr : FindResourceW(module, group.c_str(), MAKEINTRESOURCEW(14));
  if (!groupResource) return "null";
  const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, groupResource)));
  // The directory header is three WORDs (reserved, type, count), so the count sits at byte 4 and
  // the entries start at byte 6.
  const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(directory + 6);
  std::string images = "[";
  for (WORD i = 0; i < count; ++i) {
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    // An image that cannot be found is skipped, so the array can be shorter than count.
    if (!image) continue;
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
    const DWORD size = SizeofResource(module, image);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the image
    for (DWORD b = 0; b < size; ++b) hash = (hash ^ bytes[b]) * 1099511628211ull;
    char buffer[128];
    // The separator goes before every entry but the first: images is just "[" (size 1) until one
    // entry is added.
    std::snprintf(buffer, sizeof buffer, "%s{\"width\": %d, \"bytes\": %lu, \"hash\": \"%016llx\"}",
                  images.size() > 1 ? ", " : "", entries[i].width ? entries[i].width : 256,
                  static_cast<unsigned long>(size), static_cast<unsigned long long>(hash));
    images += buffer;
  }
  return images + "]";
}

// A size of 0 means the file has no version information; this reports it on standard error and
// returns status 1.
int Resources(const std::wstring& path) {
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  if (info.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data())) {
    std::fprintf(stderr, "installer_probe: %s has no version information\n", Utf8(path).c_str());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  // fileVersion stays JSON null when there is no fixed block. For example, MS 0x00010002 and LS
  // 0x00030004 print [1, 2, 3, 4].
  char version[64] = "null";
  if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed)
    std::snprintf(version, sizeof version, "[%u, %u, %u, %u]", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS));
  std::string icon = "null";
  // The file is loaded only as data and image resources, so none of its code runs. If the load
  // fails, icon stays null.
  if (HMODULE module =
          LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    icon = IconJson(module);
    FreeLibrary(module);
  }
  std::string out = "{\"fileVersion\": " + std::string(version);
  // Each key is always present in the output; a missing string gives "".
  for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"FileVersion", L"CompanyName",
                             L"FileDescription", L"OriginalFilename"})
    out += ", \"" + Utf8(key) + "\": " + Json(VersionString(info, key));
  std::printf("%s, \"icon\": %s}\n", out.c_str(), icon.c_str());
  return 0;
}

// --- the running-copy mark -------------------------------------------------

bool MutexExists(const std::wstring& name) {
  // Opening by name only tests whether the mutex exists; the handle is closed at once.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex) {
    CloseHandle(mutex);
    return true;
  }
  // ERROR_ACCESS_DENIED means a mutex of that name exists but cannot be opened with SYNCHRONIZE,
  // so it still counts as present. Any other failure counts as absent.
  return GetLastError() == ERROR_ACCESS_DENIED;
}

// Checks both namespaces, so a mark made in either one is seen.
int Marked(const std::wstring& name) {
  std::printf("{\"global\": %s, \"local\": %s}\n", Json(MutexExists(L"Global\\" + name)).c_str(),
              Json(MutexExists(L"Local\\" + name)).c_str());
  return 0;
}

// --- processes ---------------------------------------------------------------

int Run(std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no application name, the whole line is parsed as written. CreateProcessW needs a writable
  // buffer, which is why line is taken by value.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "installer_probe: cannot run %s (error %lu)\n", Utf8(line).c_str(), GetLastError());
    // 255 also stands for "could not start"; the message on standard error tells it apart from a
    // child that exited with 255.
    return 255;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // If GetExitCodeProcess fails, the status stays 255.
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// szExeFile holds only the file name, so exe must be a bare name such as setup.exe. The match
// ignores case, and a failed snapshot gives an empty list.
std::vector<DWORD> ProcessesRunning(const std::wstring& exe) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, exe.c_str()) == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

int WaitGone(const std::wstring& name, int seconds) {
  // Times are in milliseconds; for example, seconds = 5 puts the deadline 5000 ms ahead.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  // Polls every 100 ms and takes a fresh snapshot each time, so newly started copies also count.
  while (!ProcessesRunning(name).empty()) {
    if (GetTickCount64() > deadline) return 1;
    Sleep(100);
  }
  return 0;
}

int End(const std::wstring& name) {
  for (DWORD id : ProcessesRunning(name)) {
    // Processes that cannot be opened are skipped. Each one that can is given up to 10 s to end,
    // and the status is 0 either way.
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    }
  }
  return 0;
}

int Hold() {
  std::printf("holding\n");
  // The flush makes "holding" reach a reader through a pipe at once instead of waiting in the
  // buffer.
  std::fflush(stdout);
  char buffer[256];
  DWORD read = 0;
  // Reads until end of file (read of 0) or an error. The bytes are discarded.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
  }
  return 0;
}

// --- windows -------------------------------------------------------------------

struct Windows {
  // The process ids are fixed before EnumWindows runs; processes started later are not matched.
  std::vector<DWORD> processes;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<Windows*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  for (DWORD id : windows->processes)
    if (id == process && IsWindowVisible(window)) windows->found.push_back(window);
  return TRUE;
}

// EnumChildWindows also visits grandchildren, so nested controls are listed too.
BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const std::wstring& exe) {
  Windows windows{ProcessesRunning(exe), {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  return windows.found;
}

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  // The 10 s timeouts keep a hung window from stalling the probe; a failed length query gives
  // empty text.
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return {};
  // One extra character for the closing null that WM_GETTEXT writes; resize then keeps only what
  // was copied.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                      10000, &copied);
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  // Class names longer than 63 characters are cut short.
  GetClassNameW(window, name, 64);
  return name;
}

std::string ControlJson(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const std::wstring kind = ClassOf(window);
  std::string out = "{\"id\": " + std::to_string(GetDlgCtrlID(window)) + ", \"class\": " + Json(kind) +
                    ", \"text\": " + Json(TextOf(window)) +
                    ", \"visible\": " + Json(IsWindowVisible(window) != 0) +
                    ", \"enabled\": " + Json(IsWindowEnabled(window) != 0);
  // Only two-state checkboxes get the checkbox fields. checked is true only for BST_CHECKED, so an
  // indeterminate state reads as false.
  const LONG buttonType = style & BS_TYPEMASK;
  if (lstrcmpiW(kind.c_str(), L"Button") == 0 &&
      (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX)) {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_NORMAL, 10000, &state);
    out += ", \"checkbox\": true, \"checked\": " + Json(state == BST_CHECKED);
  }
  return out + "}";
}

int ListWindows(const std::wstring& exe) {
  std::string out = "[";
  // Each window is listed with its title, whether it is enabled, and all of its controls. A window
  // disabled by a message box still appears.
  for (HWND window : TopLevelWindows(exe)) {
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    out += (out.size() > 1 ? ", " : "");
    out += "{\"title\": " + Json(TextOf(window)) + ", \"enabled\": " + Json(IsWindowEnabled(window) != 0) +
           ", \"controls\": [";
    for (size_t i = 0; i < children.size(); ++i) out += (i ? ", " : "") + ControlJson(children[i]);
    out += "]}";
  }
  std::printf("%s]\n", out.c_str());
  return 0;
}

int Click(const std::wstring& exe, int id) {
  for (HWND window : TopLevelWindows(exe)) {
    // A disabled top-level window is skipped, and the first matching control found anywhere else
    // is clicked.
    if (!IsWindowEnabled(window)) continue;  // behind a message box
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
      // The control must match the id and be both visible and enabled; otherwise the search goes
      // on, ending in status 1.
      if (GetDlgCtrlID(child) != id || !IsWindowVisible(child) || !IsWindowEnabled(child)) continue;
      // Posted: a click that ends the program, or opens a message box, must
      // not leave this program waiting.
      PostMessageW(child, BM_CLICK, 0, 0);
      return 0;
    }
  }
  std::fprintf(stderr, "installer_probe: no enabled control %d in a window of %s\n", id, Utf8(exe).c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Each command needs its exact argument count. _wtoi turns a non-numeric number into 0, and
  // anything unmatched gives status 2.
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"resources" && argc == 3) return Resources(argv[2]);
  if (command == L"marked" && argc == 3) return Marked(argv[2]);
  if (command == L"run" && argc == 3) return Run(argv[2]);
  if (command == L"wait-gone" && argc == 4) return WaitGone(argv[2], _wtoi(argv[3]));
  if (command == L"windows" && argc == 3) return ListWindows(argv[2]);
  if (command == L"click" && argc == 4) return Click(argv[2], _wtoi(argv[3]));
  if (command == L"end" && argc == 3) return End(argv[2]);
  if (command == L"hold" && argc == 2) return Hold();
  std::fprintf(stderr, "usage: installer_probe COMMAND [ARGS] (see the source)\n");
  return 2;
}
