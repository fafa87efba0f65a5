/*
 * Builds the links in declaration order, the FTDI list first because the FTDI link keeps a
 * reference to it; null lists and empty library names get defaults.
 */
#include "identification/link_set.h"

#include <utility>

namespace vpo {

LinkSet::LinkSet(const PortChooser& port, LineSink& listing,
                 std::unique_ptr<platform::FtdiDeviceList> ftdiList, std::string hidLibrary)
    : ftdiList_(ftdiList ? std::move(ftdiList) : platform::MakeEmptyFtdiDeviceList()),
      ftdi_(*ftdiList_, listing),
      serial_(port),
      hid_(hidLibrary.empty() ? platform::DefaultHidLibraryName() : std::move(hidLibrary)) {}

}  // namespace vpo
