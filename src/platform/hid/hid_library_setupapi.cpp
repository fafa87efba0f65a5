// The HID support library on Windows: hid.dll, loaded by name at run time
// from the system folder alone (a hid.dll beside the program or in the
// current folder is never taken for it), with the device interfaces listed
// through SetupAPI.
#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/hid/hid_library.h"
#include "platform/library/trusted_dll.h"
#include "platform/windows_error.h"

namespace vpo::platform {
namespace {

// hid.dll's attributes record: a 32-bit size and three 16-bit fields, 10
// bytes with no gap between the fields.
struct HiddAttributesRecord {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
};
constexpr ULONG kHiddAttributesSize = 10;

using HidDGetHidGuidFn = void(WINAPI*)(GUID* hidGuid);
using HidDGetAttributesFn = BOOLEAN(WINAPI*)(HANDLE device, HiddAttributesRecord* attributes);
using HidDGetStringFn = BOOLEAN(WINAPI*)(HANDLE device, PVOID buffer, ULONG bufferLength);

// The serial number string: a buffer of 1000 wide characters, of which 500
// bytes are offered; its converted form takes at most 1000 bytes.
constexpr size_t kWideChars = 1000;
constexpr ULONG kSerialBytes = 500;
constexpr int kNarrowBytes = 1000;
constexpr UINT kCp1251 = 1251;

// A library name (UTF-8) as Windows takes it.
std::wstring Wide(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

template <typename Fn>
Fn EntryPoint(HMODULE module, const char* name) {
  // Through the type that matches every function type, so the cast is clean.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

class SetupApiInterfaceList : public HidInterfaceList {
 public:
  SetupApiInterfaceList(HDEVINFO set, const GUID& guid) : set_(set), guid_(guid) {
    std::memset(&interfaceData_, 0, sizeof interfaceData_);
    interfaceData_.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
  }
  ~SetupApiInterfaceList() override { SetupDiDestroyDeviceInfoList(set_); }
  SetupApiInterfaceList(const SetupApiInterfaceList&) = delete;
  SetupApiInterfaceList& operator=(const SetupApiInterfaceList&) = delete;

  Member GetInterface(uint32_t index, std::string& path) override {
    if (!SetupDiEnumDeviceInterfaces(set_, nullptr, &guid_, index, &interfaceData_)) return Member::End;

    DWORD requiredSize = 0;
    SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData_, nullptr, 0, &requiredSize, nullptr);
    constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    if (requiredSize <= kPathOffset) return Member::NoPath;

    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[requiredSize]());
    if (!block) return Member::NoPath;
    auto detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(block.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    DWORD writtenSize = 0;
    if (!SetupDiGetDeviceInterfaceDetailA(set_, &interfaceData_, detail, requiredSize, &writtenSize,
                                          nullptr)) {
      return Member::NoPath;
    }
    path.assign(detail->DevicePath, strnlen(detail->DevicePath, requiredSize - kPathOffset));
    return path.empty() ? Member::NoPath : Member::Present;
  }

 private:
  HDEVINFO set_;
  GUID guid_;
  SP_DEVICE_INTERFACE_DATA interfaceData_;
};

class HidDllLibrary : public HidLibrary {
 public:
  ~HidDllLibrary() override { Release(); }

  bool Load(const std::string& name) override {
    Release();
    failure_ = {};
    HidLibrary = LoadSystemDll(Wide(name));
    if (HidLibrary == nullptr) {
      failure_ = {FailureKind::LibraryMissing,
                  name + " cannot be loaded: " + WindowsErrorText(GetLastError())};
      return false;
    }
    std::string missing;
    HidD_GetHidGuid = Find<HidDGetHidGuidFn>("HidD_GetHidGuid", missing);
    HidD_GetAttributes = Find<HidDGetAttributesFn>("HidD_GetAttributes", missing);
    HidD_GetSerialNumberString = Find<HidDGetStringFn>("HidD_GetSerialNumberString", missing);
    HidD_GetManufacturerString = Find<HidDGetStringFn>("HidD_GetManufacturerString", missing);
    if (!missing.empty()) {
      Release();
      failure_ = {FailureKind::LibraryMissing, name + " lacks" + missing};
      return false;
    }
    return true;
  }

  void Release() override {
    if (HidLibrary != nullptr) FreeLibrary(HidLibrary);
    HidLibrary = nullptr;
    HidD_GetHidGuid = nullptr;
    HidD_GetAttributes = nullptr;
    HidD_GetSerialNumberString = nullptr;
    HidD_GetManufacturerString = nullptr;
  }

  std::unique_ptr<HidInterfaceList> ListInterfaces() override {
    if (!Loaded()) return nullptr;
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
      failure_ = {FailureKind::ListFailed,
                  "SetupDiGetClassDevsA failed: " + WindowsErrorText(GetLastError())};
      return nullptr;
    }
    failure_ = {};
    return std::make_unique<SetupApiInterfaceList>(set, guid);
  }

  HidHandle OpenDevice(const std::string& path) override {
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return device == INVALID_HANDLE_VALUE ? nullptr : device;
  }

  bool GetAttributes(HidHandle device, HidAttributes& attributes) override {
    if (!Loaded()) return false;
    HiddAttributesRecord record{};
    record.Size = kHiddAttributesSize;
    if (!HidD_GetAttributes(static_cast<HANDLE>(device), &record)) return false;
    attributes.VendorID = record.VendorID;
    attributes.ProductID = record.ProductID;
    attributes.VersionNumber = record.VersionNumber;
    return true;
  }

  bool GetSerialNumberString(HidHandle device, std::string& serial) override {
    if (!Loaded()) return false;
    // Zero-filled beyond the 500 bytes offered, so the string always ends.
    std::unique_ptr<WCHAR[]> wide(new WCHAR[kWideChars]());
    if (!HidD_GetSerialNumberString(static_cast<HANDLE>(device), wide.get(), kSerialBytes)) return false;
    std::unique_ptr<char[]> narrow(new char[kNarrowBytes]());
    // No best-fit mapping: a character without its own form becomes '?',
    // which counts as no digit.
    WideCharToMultiByte(kCp1251, WC_NO_BEST_FIT_CHARS, wide.get(), -1, narrow.get(), kNarrowBytes - 1, "?",
                        nullptr);
    serial.assign(narrow.get());
    return true;
  }

  void CloseDevice(HidHandle device) override {
    if (device != nullptr) CloseHandle(static_cast<HANDLE>(device));
  }

 private:
  bool Loaded() const { return HidLibrary != nullptr; }

  // Looks `name` up; when it is not there, appends it to `missing`.
  template <typename Fn>
  Fn Find(const char* name, std::string& missing) {
    Fn fn = EntryPoint<Fn>(HidLibrary, name);
    if (fn == nullptr) missing += std::string(" ") + name;
    return fn;
  }

  HMODULE HidLibrary = nullptr;
  HidDGetHidGuidFn HidD_GetHidGuid = nullptr;
  HidDGetAttributesFn HidD_GetAttributes = nullptr;
  HidDGetStringFn HidD_GetSerialNumberString = nullptr;
  HidDGetStringFn HidD_GetManufacturerString = nullptr;  // must be present; never called
};

}  // namespace

std::string DefaultHidLibraryName() {
  return "hid.dll";
}

std::unique_ptr<HidLibrary> MakeSystemHidLibrary() {
  return std::make_unique<HidDllLibrary>();
}

}  // namespace vpo::platform
