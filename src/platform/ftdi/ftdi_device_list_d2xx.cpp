// The FTDI device list of the vendor's D2XX library, ftd2xx.dll, bound when
// the program is loaded: both calls by export ordinal (70 and 71) through the
// import library that the build makes from a module definition. A program
// that uses this does not start without the library.
#include "platform/ftdi/d2xx_device_list.h"

extern "C" {
__declspec(dllimport) ULONG WINAPI FT_CreateDeviceInfoList(DWORD* lpdwNumDevs);
__declspec(dllimport) ULONG WINAPI
    FT_GetDeviceInfoList(vpo::platform::FtdiDeviceNode* pDest, DWORD* lpdwNumDevs);
}

namespace vpo::platform {

std::unique_ptr<FtdiDeviceList> MakeSystemFtdiDeviceList() {
  return MakeD2xxFtdiDeviceList(&FT_CreateDeviceInfoList, &FT_GetDeviceInfoList);
}

}  // namespace vpo::platform
