// A stand-in ftd2xx.dll for the Windows tests. The attached devices and the
// status of each call come from the environment variable VPO_FTD2XX_DEVICES,
// read afresh at every call, so one test program runs many cases:
//
//   dev=SERIAL|DESCRIPTION   one device (repeatable, in list order)
//   create=STATUS            status of FT_CreateDeviceInfoList (default 0)
//   count=N                  count it reports (default: the number of devices)
//   get=STATUS               status of FT_GetDeviceInfoList (default 0);
//                            a failing call writes nothing
//   repeat=N                 the devices listed N times over (default 1), for
//                            long listings
//
// entries separated by ';'. When VPO_FTD2XX_DEVICES_FILE names a file, its
// text takes the variable's place, read afresh at every call as well: a test
// changes the list while the program under test runs. The texts are
// Windows-1251, as the vendor's library gives them on a Russian system,
// whatever the code page of the test's own locale: Cyrillic in the variable
// arrives as Cyrillic, a character that the code page lacks as '?'; the
// file's bytes are taken as they are. Each text fills its field as the
// vendor's does:
// NUL-terminated when shorter, all 16 (or 64) bytes without a NUL when as
// long; the rest of every node is filled with bytes that are not text.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The vendor's FT_DEVICE_LIST_INFO_NODE, as its header publishes it.
struct Node {
  ULONG Flags;
  ULONG Type;
  ULONG ID;
  DWORD LocId;
  char SerialNumber[16];
  char Description[64];
  void* ftHandle;
};

struct Device {
  std::string serial;
  std::string description;
};

struct Setup {
  ULONG createStatus = 0;
  ULONG getStatus = 0;
  long count = -1;
  std::vector<Device> devices;
};

// The devices' text: the file's, when one is named; else the variable's.
std::string SetupText() {
  char text[4096] = {};
  DWORD length = GetEnvironmentVariableA("VPO_FTD2XX_DEVICES_FILE", text, sizeof text);
  if (length > 0 && length < sizeof text) {
    std::ifstream file(std::string(text, length), std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    std::string devices = contents.str();
    while (!devices.empty() && (devices.back() == '\n' || devices.back() == '\r')) devices.pop_back();
    return devices;
  }
  wchar_t wide[4096] = {};
  length = GetEnvironmentVariableW(L"VPO_FTD2XX_DEVICES", wide, 4096);
  if (length == 0 || length >= 4096) return {};
  char cp1251[4 * 4096] = {};
  const int bytes =
      WideCharToMultiByte(1251, 0, wide, static_cast<int>(length), cp1251, sizeof cp1251, "?", nullptr);
  return std::string(cp1251, static_cast<size_t>(bytes > 0 ? bytes : 0));
}

Setup ReadSetup() {
  Setup setup;
  std::string rest = SetupText();
  unsigned long repeat = 1;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string entry = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = entry.substr(0, eq);
    const std::string value = entry.substr(eq + 1);
    if (key == "dev") {
      const size_t bar = value.find('|');
      setup.devices.push_back({value.substr(0, bar), bar == std::string::npos ? "" : value.substr(bar + 1)});
    } else if (key == "create") {
      setup.createStatus = std::strtoul(value.c_str(), nullptr, 10);
    } else if (key == "get") {
      setup.getStatus = std::strtoul(value.c_str(), nullptr, 10);
    } else if (key == "count") {
      setup.count = std::strtol(value.c_str(), nullptr, 10);
    } else if (key == "repeat") {
      repeat = std::strtoul(value.c_str(), nullptr, 10);
    }
  }
  const std::vector<Device> once = setup.devices;
  for (unsigned long i = 1; i < repeat; ++i)
    setup.devices.insert(setup.devices.end(), once.begin(), once.end());
  return setup;
}

void Fill(char* field, size_t size, const std::string& text) {
  std::memset(field, 0x7F, size);  // what lies after the terminator is not text
  const size_t n = text.size() < size ? text.size() : size;
  std::memcpy(field, text.data(), n);
  if (n < size) field[n] = '\0';
}

unsigned gCreateCalls = 0;
unsigned gGetCalls = 0;
unsigned gCountGivenToGet = 0;

}  // namespace

extern "C" {

ULONG WINAPI FT_CreateDeviceInfoList(DWORD* lpdwNumDevs) {
  ++gCreateCalls;
  const Setup setup = ReadSetup();
  *lpdwNumDevs =
      setup.count >= 0 ? static_cast<DWORD>(setup.count) : static_cast<DWORD>(setup.devices.size());
  return setup.createStatus;
}

ULONG WINAPI FT_GetDeviceInfoList(Node* pDest, DWORD* lpdwNumDevs) {
  ++gGetCalls;
  gCountGivenToGet = *lpdwNumDevs;
  const Setup setup = ReadSetup();
  if (setup.getStatus != 0) return setup.getStatus;
  // The library fills every node of its snapshot and reports how many.
  for (size_t i = 0; i < setup.devices.size(); ++i) {
    Node& node = pDest[i];
    node.Flags = 2;
    node.Type = 5;
    node.ID = 0x04036001;
    node.LocId = 0x21 + static_cast<DWORD>(i);
    Fill(node.SerialNumber, sizeof node.SerialNumber, setup.devices[i].serial);
    Fill(node.Description, sizeof node.Description, setup.devices[i].description);
    node.ftHandle = nullptr;
  }
  *lpdwNumDevs = static_cast<DWORD>(setup.devices.size());
  return 0;
}

void StandInStats(unsigned* createCalls, unsigned* getCalls, unsigned* countGivenToGet) {
  *createCalls = gCreateCalls;
  *getCalls = gGetCalls;
  *countGivenToGet = gCountGivenToGet;
}

}  // extern "C"
