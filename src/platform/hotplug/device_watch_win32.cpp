// Devices that come and go on Windows: device-interface notifications on a
// message-only window of the watching thread, whose wait also ends on an
// event that other threads and the console's control handler set. Where
// the notifications do not arrive (Wine sends none for these devices), the
// watch looks at everything once a second instead.
#include <windows.h>
// After windows.h:
#include <dbt.h>
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <string_view>
#include <utility>

#include "platform/hotplug/device_watch.h"
#include "platform/serial/serial_port_list.h"

namespace vpo::platform {
namespace {

// Start registers notifications for each of these three interface classes, and DeviceChanged turns
// an arrival or removal of kComPortInterface into LookAgain.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// ComPortOwners lists the devices of this setup class that are present.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// With looksEverySecond_, the first LookAgain comes one interval after Start, then one interval
// after each look.
constexpr std::chrono::milliseconds kLookEvery{1000};
// A second watch in the same process finds the class already registered, and Start accepts that.
constexpr wchar_t kWindowClass[] = L"VpoDeviceWatch";

// Ctrl+C and its kin: what the console's handler thread touches.
std::atomic<bool> gStopRequested{false};
// While a watch catches stops, this holds its wake_; it is atomic because the console handler runs
// on a thread of its own.
std::atomic<HANDLE> gStopEvent{nullptr};

// Returning FALSE hands the other console events to the next handler. Returning TRUE marks these
// three as handled here.
BOOL WINAPI OnConsoleEvent(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  gStopRequested.store(true);
  if (const HANDLE event = gStopEvent.load()) SetEvent(event);
  return TRUE;
}

// The check looks for the wine_get_version export in ntdll.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The four hexadecimal digits after `key` ("VID_") in an upper-case id.
std::optional<uint16_t> HexAfter(const std::string& id, std::string_view key) {
  const size_t at = id.find(key);
  if (at == std::string::npos || at + key.size() + 4 > id.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
    const char c = id[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
  }
  return static_cast<uint16_t>(value);
}

// The USB device behind a port, from its device instance id:
// "USB\VID_1A86&PID_7523\5&2D7..." or, under the FTDI bus driver,
// "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000" (the serial with the channel).
UsbIdentity IdentityOf(const std::string& instanceId) {
  UsbIdentity usb;
  const std::string id = Upper(instanceId);
  // VID and PID are searched in the upper-cased copy, but the serial is cut from `instanceId`, so
  // its case is kept; both strings share indices.
  const std::optional<uint16_t> vendor = HexAfter(id, "VID_"), product = HexAfter(id, "PID_");
  if (!vendor || !product) return usb;
  usb.known = true;
  usb.vendorId = *vendor;
  usb.productId = *product;
  if (id.starts_with("FTDIBUS\\")) {
    // This finds the second '+'. Example: "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000" gives plus=25
    // and end=35, so the serial is "A50285BIA". If there is no second '+', plus is npos, find
    // returns npos, and no serial is set.
    const size_t plus = instanceId.find('+', instanceId.find('+') + 1);
    const size_t end = instanceId.find('\\', plus == std::string::npos ? plus : plus + 1);
    if (plus != std::string::npos && end != std::string::npos)
      usb.serial = instanceId.substr(plus + 1, end - plus - 1);
  }
  return usb;
}

// The USB device behind each COM port that the system's ports class knows,
// by upper-case port name.
std::map<std::string, UsbIdentity> ComPortOwners() {
  std::map<std::string, UsbIdentity> owners;
  // If the list cannot be had, the map is empty, and every port then keeps usb.known false.
  const HDEVINFO set = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return owners;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    char name[64] = {};
    // The buffer is zeroed and one byte is held back, so even a full read stays zero-terminated.
    DWORD size = sizeof name - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    // A device without a string PortName, or without a readable instance id, is skipped.
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    char id[512] = {};
    if (!SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr)) continue;
    // The key is upper case because SerialPortsPresent looks it up by Upper(name).
    owners[Upper(name)] = IdentityOf(id);
  }
  SetupDiDestroyDeviceInfoList(set);
  return owners;
}

std::string ErrorText(const char* what) {
  // Called right after the failing call, before anything else can change the last error.
  return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

// The message-only window belongs to the thread that ran Start. Only that thread's PeekMessageW in
// Wait dispatches its WM_DEVICECHANGE to DeviceChanged, which fills pending_. So Wait runs on that
// thread, and pending_ needs no lock.
class Win32DeviceWatch final : public DeviceWatch {
 public:
  ~Win32DeviceWatch() override {
    if (catchesStops_) {
      // The handler is removed and gStopEvent cleared before wake_ is closed below.
      SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
      gStopEvent.store(nullptr);
    }
    for (const HDEVNOTIFY notification : notifications_) UnregisterDeviceNotification(notification);
    if (window_ != nullptr) DestroyWindow(window_);
    if (wake_ != nullptr) CloseHandle(wake_);
  }

  Failure Start(bool stopOnInterrupt) {
    // Auto-reset and unsignalled: one SetEvent ends one wait. A Wake between waits ends the next
    // wait at once.
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake_ == nullptr) return {FailureKind::Other, ErrorText("no event to wait on")};
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return {FailureKind::Other, ErrorText("no window for device notifications")};
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window_ == nullptr) return {FailureKind::Other, ErrorText("no window for device notifications")};
    // Stored before any notification is registered. Until then GWLP_USERDATA is zero, and
    // WindowProcedure leaves messages to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    std::string refused;
    // A refused class does not undo those already registered. Their notifications still arrive,
    // and only the first refusal's text is kept.
    for (const GUID& interfaceClass : {kUsbDeviceInterface, kHidInterface, kComPortInterface}) {
      DEV_BROADCAST_DEVICEINTERFACE_W filter{};
      filter.dbcc_size = sizeof filter;
      filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      filter.dbcc_classguid = interfaceClass;
      const HDEVNOTIFY notification =
          RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
      if (notification != nullptr)
        notifications_.push_back(notification);
      else if (refused.empty())
        refused = ErrorText("device notifications cannot be had");
    }
    // Any refusal switches on the look every second as well.
    if (!refused.empty()) {
      looksEverySecond_ = true;
      source_ = "the devices, looked at every second: " + refused;
    } else if (UnderWine()) {
      looksEverySecond_ = true;
      source_ = "the devices, looked at every second: Wine sends no device notifications";
    } else {
      source_ = "device notifications (USB devices, HID, COM ports)";
    }
    nextLook_ = std::chrono::steady_clock::now() + kLookEvery;
    if (stopOnInterrupt) {
      gStopRequested.store(false);
      // Set before the handler is installed, so a Ctrl+C right after installation finds the event
      // to set. If installation fails, catchesStops_ stays false and StopRequested is always
      // false.
      gStopEvent.store(wake_);
      catchesStops_ = SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != FALSE;
    }
    return {};
  }

  const std::string& Source() const override { return source_; }

  Result<std::vector<DeviceChange>> SerialPortsPresent() override {
    Result<std::vector<std::string>> names = ListSerialPorts();
    // A listing failure is passed on unchanged. The ports keep ListSerialPorts' order.
    if (names.failure) return {{}, std::move(names.failure)};
    const std::map<std::string, UsbIdentity> owners = ComPortOwners();
    Result<std::vector<DeviceChange>> ports;
    for (std::string& name : names.value) {
      DeviceChange change;
      change.kind = DeviceChange::Kind::SerialPortAdded;
      if (const auto owner = owners.find(Upper(name)); owner != owners.end()) change.usb = owner->second;
      change.port = std::move(name);
      ports.value.push_back(std::move(change));
    }
    return ports;
  }

  Failure Wait(std::optional<std::chrono::milliseconds> timeout,
               std::vector<DeviceChange>& changes) override {
    using Clock = std::chrono::steady_clock;
    // Without a timeout, time_point::max is used instead of adding to now, which would overflow.
    const Clock::time_point end = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    for (;;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // Gathered changes are returned before a stop or a due look is considered.
      if (!pending_.empty()) {
        std::move(pending_.begin(), pending_.end(), std::back_inserter(changes));
        pending_.clear();
        return {};
      }
      if (StopRequested()) return {};
      const Clock::time_point now = Clock::now();
      if (looksEverySecond_ && now >= nextLook_) {
        nextLook_ = now + kLookEvery;
        // A default DeviceChange has the kind LookAgain.
        changes.push_back({});  // LookAgain
        return {};
      }
      if (now >= end) return {};
      const Clock::time_point until = looksEverySecond_ ? std::min(end, nextLook_) : end;
      DWORD ms = INFINITE;
      if (until != Clock::time_point::max()) {
        // The wait is rounded up so it does not end just short of `until` and spin with zero
        // milliseconds; the clamp keeps a long finite wait from becoming INFINITE. Example: 1.2 ms
        // left waits 2.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        ms = static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
      }
      // QS_ALLINPUT ends the wait on any new message, and the loop then pumps it. A signal on
      // wake_ (Wake or the console handler) returns with no changes; a timeout loops to the checks
      // above.
      const DWORD woken = MsgWaitForMultipleObjects(1, &wake_, FALSE, ms, QS_ALLINPUT);
      if (woken == WAIT_OBJECT_0) return {};
      if (woken == WAIT_FAILED)
        return {FailureKind::Other, ErrorText("waiting for device notifications failed")};
    }
  }

  void Wake() override { SetEvent(wake_); }

  bool StopRequested() const override { return catchesStops_ && gStopRequested.load(); }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* watch = reinterpret_cast<Win32DeviceWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_DEVICECHANGE && watch != nullptr) {
      watch->DeviceChanged(wParam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
      return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void DeviceChanged(WPARAM what, const DEV_BROADCAST_HDR* header) {
    // Other WM_DEVICECHANGE events are ignored, as is a missing header.
    if ((what != DBT_DEVICEARRIVAL && what != DBT_DEVICEREMOVECOMPLETE) || header == nullptr) return;
    DeviceChange change;
    change.kind = DeviceChange::Kind::DevicesChanged;
    // A port broadcast carries no identity that is used here, so the caller compares the serial
    // ports again. USB and HID interfaces become DevicesChanged, and other device types are
    // dropped.
    if (header->dbch_devicetype == DBT_DEVTYP_PORT) {
      change.kind = DeviceChange::Kind::LookAgain;
    } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
      const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
      // A COM port: the system's list of ports is compared with the last.
      if (IsEqualGUID(device->dbcc_classguid, kComPortInterface)) change.kind = DeviceChange::Kind::LookAgain;
    } else {
      return;
    }
    pending_.push_back(std::move(change));
  }

  HANDLE wake_ = nullptr;
  HWND window_ = nullptr;
  std::vector<HDEVNOTIFY> notifications_;
  bool looksEverySecond_ = false;
  // Only read while looksEverySecond_ is set.
  std::chrono::steady_clock::time_point nextLook_;
  bool catchesStops_ = false;
  std::string source_;
  std::vector<DeviceChange> pending_;
};

}  // namespace

Result<std::unique_ptr<DeviceWatch>> StartDeviceWatch(bool stopOnInterrupt) {
  auto watch = std::make_unique<Win32DeviceWatch>();
  // On failure the partly started watch is destroyed, and its destructor releases only what Start
  // had created.
  if (Failure failure = watch->Start(stopOnInterrupt)) return {nullptr, std::move(failure)};
  return {std::move(watch), {}};
}

}  // namespace vpo::platform
