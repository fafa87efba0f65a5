#pragma once
// The FTDI device list over the two list calls of the vendor's D2XX library,
// ftd2xx.dll, whichever way they were bound: at load time (the window) or at
// run time (the command-line identifier). Windows only.
#include <windows.h>

#include <memory>

#include "platform/ftdi/ftdi_device_list.h"

namespace vpo::platform {

// The calls as the vendor's header declares them; FT_STATUS is a ULONG and
// FT_OK is 0.
using D2xxCreateDeviceInfoList = ULONG(WINAPI*)(DWORD* lpdwNumDevs);
using D2xxGetDeviceInfoList = ULONG(WINAPI*)(FtdiDeviceNode* pDest, DWORD* lpdwNumDevs);

// A list over `create` and `get`. A non-null `library` is the module that
// holds them; it is released with the list.
std::unique_ptr<FtdiDeviceList> MakeD2xxFtdiDeviceList(D2xxCreateDeviceInfoList create,
                                                       D2xxGetDeviceInfoList get, HMODULE library = nullptr);

}  // namespace vpo::platform
