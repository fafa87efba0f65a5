# The Linux instrument simulator for a cross build whose tests run Windows
# programs against it (tests/wine): tools/simulator built on its own with the
# host's compiler, as part of the cross build (target host_simulator), so no
# other build is needed first. Sets VPO_HOST_SIMULATOR to the program.
include_guard(GLOBAL)
include(ExternalProject)

set(VPO_HOST_CXX "c++" CACHE STRING "The host's C++ compiler, for the Linux tools of a cross build")

set(_vpo_host_simulator_dir ${CMAKE_BINARY_DIR}/host-simulator)
set(VPO_HOST_SIMULATOR ${_vpo_host_simulator_dir}/build/vpo-instrument-sim)

# No toolchain file goes to the inner build: it uses the host's compiler.
ExternalProject_Add(host_simulator
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/simulator
  PREFIX ${_vpo_host_simulator_dir}
  BINARY_DIR ${_vpo_host_simulator_dir}/build
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_CXX_COMPILER=${VPO_HOST_CXX}
    -DVPO_WERROR=${VPO_WERROR}
    -DVPO_VERSION=${PROJECT_VERSION}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VPO_HOST_SIMULATOR}
  INSTALL_COMMAND "")
