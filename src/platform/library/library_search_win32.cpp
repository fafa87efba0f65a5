// Windows: the default DLL directories (the program's folder, System32 and
// folders added with AddDllDirectory) in place of the search order that
// includes the current folder and PATH.
#include <windows.h>

#include <string>

#include "platform/library/library_search.h"
#include "platform/library/trusted_dll.h"

namespace vpo::platform {

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD directoryFlags);

// The folder of `module` (null: the program), with its trailing backslash;
// empty when it cannot be had.
std::wstring FolderOf(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring SystemFolder() {
  std::wstring path(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path + L"\\";
}

HMODULE LoadFrom(const std::wstring& folder, std::wstring_view name) {
  if (folder.empty()) return nullptr;
  return LoadLibraryExW((folder + std::wstring(name)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The search flags are unknown to Windows before update KB2533623.
bool SearchFlagsUnknown() {
  return GetLastError() == ERROR_INVALID_PARAMETER;
}

}  // namespace

void UseSafeLibrarySearch() {
  // Looked up: Windows 7 has it only with update KB2533623.
  const auto set = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)(void)>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set != nullptr) set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

HMODULE LoadProgramOrSystemDll(std::wstring_view name) {
  const std::wstring file(name);
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module != nullptr || !SearchFlagsUnknown()) return module;
  module = LoadFrom(FolderOf(nullptr), name);
  return module != nullptr ? module : LoadFrom(SystemFolder(), name);
}

HMODULE LoadSystemDll(std::wstring_view name) {
  const std::wstring file(name);
  // A name with a folder is loaded from there whatever the flags say.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || !SearchFlagsUnknown()) return module;
  if (file.find_first_of(L"\\/") != std::wstring::npos) return LoadLibraryW(file.c_str());
  return LoadFrom(SystemFolder(), name);
}

}  // namespace vpo::platform
