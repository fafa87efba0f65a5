#pragma once
// Loading a DLL from the folders that are the program's and the system's
// alone (Windows). Both return null with the system's error code kept
// (GetLastError) when the library cannot be had there.
#include <windows.h>

#include <string_view>

namespace vpo::platform {

// `name` (a bare file name) from the program's folder, then from the
// system's: how a driver library that the program does not ship is looked
// for.
HMODULE LoadProgramOrSystemDll(std::wstring_view name);

// A bare file name from the system folder (System32) alone; a name with a
// folder, the file that it names.
HMODULE LoadSystemDll(std::wstring_view name);

}  // namespace vpo::platform
