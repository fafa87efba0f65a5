#pragma once
// Devices that come and go, for a program that watches until it is stopped:
// a wait that ends when a device is added or removed, when another thread
// wakes it, or when the user stops the program.
//
// Linux: a libudev monitor of the subsystems usb, tty and hidraw, fed by
// udev, or, where no udev daemon runs (containers, minimal systems), by the
// kernel's own device events. The wait is one poll on the monitor and an
// eventfd: nothing wakes the program while nothing happens.
// Windows: device-interface notifications (USB devices, HID, COM ports) on a
// message-only window; where they do not arrive (Wine), a look at everything
// once a second.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vpo::platform {

// The USB device behind a serial port, as the system describes it. Texts in
// Windows-1251, as the FTDI device list holds its own.
struct UsbIdentity {
  bool known = false;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  // Linux: the device's USB serial number string. Windows: the serial by
  // which the FTDI bus driver names the port's channel (the device's serial
  // number and the channel letter); empty for other drivers.
  std::string serial;
  // The device's USB product string, where the system gives it (Linux).
  std::optional<std::string> product;
};

struct DeviceChange {
  enum class Kind {
    SerialPortAdded,    // a serial port came: `port`, and `usb` when known
    SerialPortRemoved,  // a serial port went: `port`
    DevicesChanged,     // a USB or HID device came or went: the device lists may differ
    LookAgain,          // changes may have been missed: the lists and the serial ports present may differ
  };
  Kind kind = Kind::LookAgain;
  // The serial port's name, to open and to show: "/dev/ttyUSB0", "COM5".
  std::string port;
  UsbIdentity usb;
};

class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;

  // How the changes are learned, in words for people.
  virtual const std::string& Source() const = 0;

  // The serial ports that come and go, present now, as SerialPortAdded
  // changes. Linux: the USB serial adapters (ttyUSB*, ttyACM*); Windows:
  // every COM port that the system lists. Kind ListFailed when they cannot
  // be listed.
  virtual Result<std::vector<DeviceChange>> SerialPortsPresent() = 0;

  // Waits for changes for at most `timeout` (none: for as long as it takes)
  // and appends those that came to `changes`; changes that come in a burst
  // (a hub and its devices) are taken together. Ends early when Wake() is
  // called or a stop is asked for. A failure means the watch itself broke
  // and cannot go on.
  virtual Failure Wait(std::optional<std::chrono::milliseconds> timeout,
                       std::vector<DeviceChange>& changes) = 0;

  // From any thread: ends the current Wait, or the next one, at once.
  virtual void Wake() = 0;

  // Whether the user asked the program to stop (see StartDeviceWatch).
  virtual bool StopRequested() const = 0;
};

// Starts watching: changes from now on. With `stopOnInterrupt`, Ctrl+C and
// SIGTERM (Windows: Ctrl+C, Ctrl+Break, the console being closed) no longer
// end the process: they ask the watch to stop, and wake its Wait. Start the
// watch before the process opens its first serial port: the port's own
// handlers, which give exclusive ports back on those signals, then run first
// and hand on to the watch's.
Result<std::unique_ptr<DeviceWatch>> StartDeviceWatch(bool stopOnInterrupt);

}  // namespace vpo::platform
