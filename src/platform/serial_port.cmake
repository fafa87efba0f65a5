# Serial ports: exclusive open, line settings, time-outs, one-byte reads and writes.
if(WIN32)
  target_sources(vpo_platform PRIVATE serial_port.h serial_port_win.cpp)
else()
  # The kernel's tables tell a serial line from other devices before an open.
  target_sources(vpo_platform PRIVATE serial_port.h serial_port_linux.cpp
    tty_device_check.h tty_device_check_procfs.cpp)
endif()
