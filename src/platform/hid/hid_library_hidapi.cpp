// The HID support library on Linux: hidapi's hidraw backend, opened with
// dlopen so that the program runs (without HID) where it is not installed.
// Only hidapi's header is used at build time, for its declarations; nothing
// links against the library.
#include <dlfcn.h>
#include <hidapi/hidapi.h>

#include <cstddef>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>

#include "platform/hid/hid_library.h"
#include "platform/text/text_codec.h"

namespace vpo::platform {
namespace {

// USB string descriptors hold at most 126 characters.
constexpr size_t kSerialChars = 256;

// The entry points, looked up by name.
struct Entry {
  // Load fills a local Entry and copies it here only on success, so after a failed Load or a
  // Release every pointer is null.
  decltype(&::hid_enumerate) hid_enumerate = nullptr;
  decltype(&::hid_free_enumeration) hid_free_enumeration = nullptr;
  decltype(&::hid_open_path) hid_open_path = nullptr;
  decltype(&::hid_close) hid_close = nullptr;
  decltype(&::hid_get_serial_number_string) hid_get_serial_number_string = nullptr;
  decltype(&::hid_get_manufacturer_string) hid_get_manufacturer_string = nullptr;  // required, never called
  decltype(&::hid_init) hid_init = nullptr;                                        // optional
  decltype(&::hid_exit) hid_exit = nullptr;                                        // optional
};

// An open device with the ids that the enumeration reported for its path
// (hidapi has no call of its own for them).
struct Device {
  hid_device* dev = nullptr;
  bool idsKnown = false;
  HidAttributes attributes;
};

// Encodes one wchar_t, taken as a whole code point, as UTF-8. For example, 0x416 gives 0xC0|0x10 =
// 0xD0, then 0x80|0x16 = 0x96, so the bytes are D0 96. A value of 0x110000 or more becomes '?'.
void AppendUtf8(std::string& out, wchar_t wide) {
  auto c = static_cast<uint32_t>(wide);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';  // a lone surrogate is no character
      return;
    }
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += '?';
  }
}

class HidapiLibrary;

// Walks hidapi's linked list of device records by index. Each member it hands out is reported to
// the owning library, so that OpenDevice on that path can fill in the ids.
class HidapiInterfaceList : public HidInterfaceList {
 public:
  HidapiInterfaceList(HidapiLibrary& owner, hid_device_info* head)
      : owner_(owner), head_(head), cursor_(head) {}
  ~HidapiInterfaceList() override;
  Member GetInterface(uint32_t index, std::string& path) override;

 private:
  HidapiLibrary& owner_;
  hid_device_info* head_;
  hid_device_info* cursor_;  // the member at cursorIndex_
  // The number of steps from head_ to cursor_; it stops growing once cursor_ reaches the end.
  uint32_t cursorIndex_ = 0;
};

class HidapiLibrary : public HidLibrary {
 public:
  ~HidapiLibrary() override { Release(); }

  bool Load(const std::string& name) override {
    // Drops any library held from an earlier Load, calling its hid_exit, before a new one is
    // opened.
    Release();
    failure_ = {};
    // RTLD_NOW resolves all symbols now, so a library with unresolved dependencies fails here and
    // not at a later call. RTLD_LOCAL keeps its symbols out of the global scope.
    HidLibrary = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (HidLibrary == nullptr) {
      const char* why = dlerror();
      failure_ = {FailureKind::LibraryMissing, why != nullptr ? why : name + " cannot be loaded"};
      return false;
    }
    Entry e;
    std::string missing;
    Find(e.hid_enumerate, "hid_enumerate", missing);
    Find(e.hid_free_enumeration, "hid_free_enumeration", missing);
    Find(e.hid_open_path, "hid_open_path", missing);
    Find(e.hid_close, "hid_close", missing);
    Find(e.hid_get_serial_number_string, "hid_get_serial_number_string", missing);
    Find(e.hid_get_manufacturer_string, "hid_get_manufacturer_string", missing);
    // The names of missing optional entries are collected here but never reported.
    std::string optional;
    Find(e.hid_init, "hid_init", optional);
    Find(e.hid_exit, "hid_exit", optional);
    if (!missing.empty()) {
      // Find puts a space before each name, giving for example "libhidapi-hidraw.so.0 lacks
      // hid_open_path hid_close".
      failure_ = {FailureKind::LibraryMissing, name + " lacks" + missing};
    } else if (e.hid_init != nullptr && e.hid_init() != 0) {
      failure_ = {FailureKind::Other, name + ": hid_init failed"};
    }
    if (failure_) {
      dlclose(HidLibrary);
      HidLibrary = nullptr;
      return false;
    }
    entry_ = e;
    return true;
  }

  void Release() override {
    if (HidLibrary == nullptr) return;
    // Pairs with the hid_init call made in Load, when that entry exists.
    if (entry_.hid_exit != nullptr) entry_.hid_exit();
    dlclose(HidLibrary);
    HidLibrary = nullptr;
    entry_ = Entry{};
  }

  std::unique_ptr<HidInterfaceList> ListInterfaces() override {
    if (!Loaded()) return nullptr;
    // Every HID interface: the family's ids are tested on the opened device.
    return std::make_unique<HidapiInterfaceList>(*this, entry_.hid_enumerate(0, 0));
  }

  HidHandle OpenDevice(const std::string& path) override {
    if (!Loaded()) return nullptr;
    hid_device* dev = entry_.hid_open_path(path.c_str());
    if (dev == nullptr) return nullptr;
    // The handle is the address of this heap record; CloseDevice deletes it.
    auto device = new Device;
    device->dev = dev;
    // Ids are known only for the member that GetInterface handed out last. Opening any other path
    // leaves idsKnown false, and GetAttributes then returns false.
    if (path == memberPath_) {
      device->idsKnown = true;
      device->attributes = memberAttributes_;
    }
    return device;
  }

  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    auto device = static_cast<Device*>(handle);
    if (device == nullptr || !device->idsKnown) return false;
    attributes = device->attributes;
    return true;
  }

  bool GetSerialNumberString(HidHandle handle, std::string& serial) override {
    auto device = static_cast<Device*>(handle);
    if (!Loaded() || device == nullptr) return false;
    wchar_t wide[kSerialChars] = {};
    if (entry_.hid_get_serial_number_string(device->dev, wide, kSerialChars) != 0) return false;
    // Ends the string even when the library filled the whole buffer.
    wide[kSerialChars - 1] = L'\0';
    std::string utf8;
    for (const wchar_t* p = wide; *p != L'\0'; ++p) AppendUtf8(utf8, *p);
    serial = Utf8ToCp1251(utf8, '?');
    return true;
  }

  void CloseDevice(HidHandle handle) override {
    auto device = static_cast<Device*>(handle);
    if (device == nullptr) return;
    // Once the library is released, hid_close cannot be reached, and only the record is freed.
    if (Loaded()) entry_.hid_close(device->dev);
    delete device;
  }

  // Called by the list for each member it hands out.
  void NoteMember(const hid_device_info& info) {
    memberPath_ = info.path;
    memberAttributes_ = HidAttributes{info.vendor_id, info.product_id, info.release_number};
  }
  // With the path cleared, no later OpenDevice can match a member.
  void ForgetMember() { memberPath_.clear(); }
  void FreeEnumeration(hid_device_info* head) {
    if (head != nullptr && Loaded()) entry_.hid_free_enumeration(head);
  }

 private:
  bool Loaded() const { return HidLibrary != nullptr; }

  // Looks `name` up; when it is not there, appends it to `missing`.
  template <typename Fn>
  void Find(Fn& fn, const char* name, std::string& missing) {
    // dlsym returns a void*, which is cast to the entry's function pointer type.
    fn = reinterpret_cast<Fn>(dlsym(HidLibrary, name));
    if (fn == nullptr) missing += std::string(" ") + name;
  }

  // The dlopen handle; it is non-null exactly while a Load has succeeded.
  void* HidLibrary = nullptr;
  Entry entry_;
  std::string memberPath_;
  HidAttributes memberAttributes_;
};

HidapiInterfaceList::~HidapiInterfaceList() {
  // Forgets the noted member before the records are freed, so ids from a finished search are not
  // attached to a later open.
  owner_.ForgetMember();
  owner_.FreeEnumeration(head_);
}

HidInterfaceList::Member HidapiInterfaceList::GetInterface(uint32_t index, std::string& path) {
  // Asking for an earlier index restarts from the head; otherwise the walk goes on from the
  // cursor. Indexes 0, 1, 2 each take one step, and then index 1 restarts and takes one step.
  if (index < cursorIndex_) {
    cursor_ = head_;
    cursorIndex_ = 0;
  }
  while (cursor_ != nullptr && cursorIndex_ < index) {
    cursor_ = cursor_->next;
    ++cursorIndex_;
  }
  // Forgets first, so an End or NoPath answer leaves no member noted.
  owner_.ForgetMember();
  if (cursor_ == nullptr) return Member::End;
  // A record with a null or empty path counts as a member that has no path.
  if (cursor_->path == nullptr || cursor_->path[0] == '\0') return Member::NoPath;
  path = cursor_->path;
  owner_.NoteMember(*cursor_);
  return Member::Present;
}

}  // namespace

std::string DefaultHidLibraryName() {
  return "libhidapi-hidraw.so.0";
}

std::unique_ptr<HidLibrary> MakeSystemHidLibrary() {
  return std::make_unique<HidapiLibrary>();
}

}  // namespace vpo::platform
