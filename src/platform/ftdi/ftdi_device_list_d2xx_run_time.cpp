// The FTDI device list of ftd2xx.dll, bound at run time: the library is
// loaded by name when the list is made and its two calls are looked up by
// export ordinal (70 and 71), so a program that uses only this starts, and
// runs its other links, where the vendor's driver is not installed.
#include "platform/ftdi/d2xx_device_list.h"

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
  HMODULE library = LoadLibraryW(L"ftd2xx.dll");
  if (library == nullptr) {
    return {nullptr,
            {FailureKind::LibraryMissing,
             "ftd2xx.dll, the FTDI D2XX driver library, is not installed: the FTDI device list is skipped"}};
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
