// The FTDI device list of ftd2xx.dll, bound at run time: the library is
// loaded by name when the list is made, from the program's folder or the
// system's (where the vendor's driver installs it; never the current folder
// or PATH), and its two calls are looked up by export ordinal (70 and 71), so
// a program that uses only this starts, and runs its other links, where the
// vendor's driver is not installed.
#include <string>

#include "platform/ftdi/d2xx_device_list.h"
#include "platform/library/trusted_dll.h"
#include "platform/windows_error.h"

namespace vpo::platform {

namespace {

template <typename Fn>
Fn Ordinal(HMODULE module, WORD ordinal) {
  // Through the type that matches every function type, so the cast is clean.
  return reinterpret_cast<Fn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

Result<std::unique_ptr<FtdiDeviceList>> LoadFtdiDeviceList() {
  HMODULE library = LoadProgramOrSystemDll(L"ftd2xx.dll");
  if (library == nullptr) {
    const DWORD error = GetLastError();
    // Not there at all, or there and unusable (a 32-bit copy, a damaged file).
    const std::string why = error == ERROR_MOD_NOT_FOUND ? std::string("is not installed")
                                                         : "cannot be loaded: " + WindowsErrorText(error);
    return {nullptr,
            {FailureKind::LibraryMissing,
             "ftd2xx.dll, the FTDI D2XX driver library, " + why + ": the FTDI device list is skipped"}};
  }
  const auto create = Ordinal<D2xxCreateDeviceInfoList>(library, 70);
  const auto get = Ordinal<D2xxGetDeviceInfoList>(library, 71);
  if (create == nullptr || get == nullptr) {
    FreeLibrary(library);
    return {nullptr,
            {FailureKind::LibraryMissing,
             "ftd2xx.dll lacks FT_CreateDeviceInfoList or FT_GetDeviceInfoList (ordinals 70, 71): "
             "the FTDI device list is skipped"}};
  }
  return {MakeD2xxFtdiDeviceList(create, get, library), {}};
}

}  // namespace vpo::platform
