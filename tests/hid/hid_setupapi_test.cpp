// The Windows backend: hid.dll is loaded from the system folder alone (a
// hid.dll beside the program or in the current folder is never taken for
// it), every one of its four entry points must be there, and a search over
// SetupAPI's list of HID interfaces returns without touching anything it did
// not open. The stand-ins are loaded by their full paths.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "links/hid_link.h"

namespace vpo {
namespace {

// The folder of this test program, with its trailing backslash (ASCII in
// the build tree).
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program(path, length);
  return program.substr(0, program.find_last_of("\\/") + 1);
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

TEST(HidDll, MissingLibraryLeavesHidUnavailable) {
  HidLink link("vpo_no_such_hid.dll");
  link.LoadHidLibrary();
  EXPECT_FALSE(link.HidAvailable());
  EXPECT_EQ(link.LastFailure().kind, platform::FailureKind::LibraryMissing);
  // The system's words for the error, then its number, on one line.
  const std::string& text = link.LastFailure().text;
  const std::string start = "vpo_no_such_hid.dll cannot be loaded: ";
  const std::string end = " (error " + std::to_string(ERROR_MOD_NOT_FOUND) + ")";
  ASSERT_GT(text.size(), start.size() + end.size()) << text;
  EXPECT_EQ(text.substr(0, start.size()), start) << text;
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_FALSE(link.FindHidInstrument());
}

TEST(HidDll, LibraryWithoutManufacturerStringLeavesHidUnavailable) {
  HidLink link(ProgramFolder() + "stand_in_hid_no_manufacturer.dll");
  link.LoadHidLibrary();
  EXPECT_FALSE(link.HidAvailable());
  EXPECT_NE(link.LastFailure().text.find("lacks HidD_GetManufacturerString"), std::string::npos)
      << link.LastFailure().text;
  EXPECT_FALSE(link.FindHidInstrument());
  EXPECT_EQ(GetModuleHandleA("stand_in_hid_no_manufacturer.dll"), nullptr) << "released at once";
}

TEST(HidDll, CompleteStandInSearchesAndPassesEveryDeviceOver) {
  HidLink link(ProgramFolder() + "stand_in_hid.dll");
  link.LoadHidLibrary();
  ASSERT_TRUE(link.HidAvailable());
  EXPECT_FALSE(link.FindHidInstrument());
  EXPECT_EQ(link.HidDeviceHandle, nullptr);
  link.FreeHidLibrary();
  EXPECT_EQ(GetModuleHandleA("stand_in_hid.dll"), nullptr);
}

TEST(HidDll, SystemHidDllLoadsAndSearches) {
  HidLink link;
  link.LoadHidLibrary();
  ASSERT_TRUE(link.HidAvailable());
  bool found = link.FindHidInstrument();
  EXPECT_EQ(found, link.HidDeviceHandle != nullptr);
}

// A hid.dll stand-in lies beside this program (the build puts it there) and
// another in the current folder: Windows' plain search would take the first
// of them. The link takes the system's.
TEST(HidDll, AHidDllBesideTheProgramOrInTheCurrentFolderIsNeverLoaded) {
  const std::string planted = ProgramFolder() + "hid.dll";
  ASSERT_NE(GetFileAttributesA(planted.c_str()), INVALID_FILE_ATTRIBUTES) << planted;
  char temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string folder = std::string(temp) + "vpo-planted-hid-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA(planted.c_str(), (folder + "\\hid.dll").c_str(), FALSE));
  char before[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

  HidLink link;
  link.LoadHidLibrary();
  const std::wstring loaded = ModulePath(GetModuleHandleW(L"hid.dll"));
  // The stand-ins lack HidD_GetManufacturerString: loaded, either would
  // have left HID support unavailable.
  const bool available = link.HidAvailable();
  link.FreeHidLibrary();
  SetCurrentDirectoryA(before);
  DeleteFileA((folder + "\\hid.dll").c_str());
  RemoveDirectoryA(folder.c_str());

  wchar_t system[MAX_PATH] = {};
  const std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
  EXPECT_EQ(CompareStringOrdinal(loaded.c_str(), static_cast<int>(systemFolder.size()), systemFolder.c_str(),
                                 -1, TRUE),
            CSTR_EQUAL)
      << "hid.dll came from " << std::string(loaded.begin(), loaded.end());
  EXPECT_TRUE(available) << link.LastFailure().text;
}

}  // namespace
}  // namespace vpo
