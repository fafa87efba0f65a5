/*
 * Adapts two D2XX list calls, held as function pointers, to the FtdiDeviceList interface, and owns
 * the module that holds them when one is given. The node layout is pinned at compile time so the
 * library can fill the caller's node buffer directly; each call passes the count through a DWORD
 * and gives back the library's status unchanged.
 */
#include "platform/ftdi/d2xx_device_list.h"

#include <cstddef>

namespace vpo::platform {
namespace {

// The vendor's FT_DEVICE_LIST_INFO_NODE: ULONG Flags, Type, ID; DWORD LocId;
// char SerialNumber[16]; char Description[64]; FT_HANDLE ftHandle. The node
// type of the interface has exactly this layout, so the library writes into
// the caller's buffer directly.
using Node = FtdiDeviceNode;
// Any mismatch with the library's node layout stops the build instead of corrupting the buffer at
// run time.
static_assert(sizeof(ULONG) == 4 && sizeof(DWORD) == 4);
static_assert(offsetof(Node, Flags) == 0);
static_assert(offsetof(Node, Type) == 4);
static_assert(offsetof(Node, ID) == 8);
static_assert(offsetof(Node, LocId) == 12);
static_assert(offsetof(Node, SerialNumber) == 16);
static_assert(offsetof(Node, Description) == 32);
static_assert(offsetof(Node, ftHandle) == 96);
static_assert(sizeof(Node) == 96 + sizeof(void*));

class D2xxFtdiDeviceList final : public FtdiDeviceList {
 public:
  D2xxFtdiDeviceList(D2xxCreateDeviceInfoList create, D2xxGetDeviceInfoList get, HMODULE library)
      : create_(create), get_(get), library_(library) {}
  ~D2xxFtdiDeviceList() override {
    // The module is released only here, so the two pointers stay valid for the whole life of the
    // list; copies are deleted so it is released once.
    if (library_ != nullptr) FreeLibrary(library_);
  }
  D2xxFtdiDeviceList(const D2xxFtdiDeviceList&) = delete;
  D2xxFtdiDeviceList& operator=(const D2xxFtdiDeviceList&) = delete;

  FtdiStatusCode CreateDeviceInfoList(uint32_t* count) override {
    if (count == nullptr) return kFtdiInvalidParameter;
    // The count is written back even when the status reports a failure.
    DWORD n = *count;
    const ULONG status = create_(&n);
    *count = static_cast<uint32_t>(n);
    return static_cast<FtdiStatusCode>(status);
  }

  FtdiStatusCode GetDeviceInfoList(FtdiDeviceNode* nodes, uint32_t* count) override {
    // A null buffer or count is refused with the invalid-parameter status before the library is
    // called.
    if (nodes == nullptr || count == nullptr) return kFtdiInvalidParameter;
    DWORD n = *count;
    const ULONG status = get_(nodes, &n);
    *count = static_cast<uint32_t>(n);
    return static_cast<FtdiStatusCode>(status);
  }

 private:
  D2xxCreateDeviceInfoList create_;
  D2xxGetDeviceInfoList get_;
  HMODULE library_;
};

}  // namespace

std::unique_ptr<FtdiDeviceList> MakeD2xxFtdiDeviceList(D2xxCreateDeviceInfoList create,
                                                       D2xxGetDeviceInfoList get, HMODULE library) {
  return std::make_unique<D2xxFtdiDeviceList>(create, get, library);
}

}  // namespace vpo::platform
