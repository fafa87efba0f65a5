# Debian's hardening flags for every target, the ones `dpkg-buildflags` gives
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all: the stack protector, format
# string checks, fortified libc calls, read-only relocations bound at start-up
# and position-independent executables. ELF only: the Windows build keeps its
# toolchain's defaults.
option(VPO_HARDENING "Build with Debian's hardening flags (Linux)" ON)

if(VPO_HARDENING AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  if(NOT VPO_SANITIZE)
    # Fortified calls need an optimised build (glibc warns otherwise), and
    # the sanitizers check those calls themselves.
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
