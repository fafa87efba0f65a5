# The sanitizer builds (VPO_SANITIZE: AddressSanitizer and UBSan; VPO_FUZZ:
# the same with libFuzzer) and everything their runs need, in one place: the
# compiler flags, the run-time options, which every sanitized program carries
# in itself (so a test, a program that a test starts and a run by hand all
# behave alike, with no environment to set), and how long ctest fuzzes.
# Options set in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still win.

# The ASan runtime need not come first among the libraries: the umockdev
# tests preload theirs. Leaks in system libraries that the program cannot
# free are listed in tests/lsan.supp.
set(VPO_ASAN_OPTIONS "detect_leaks=1:verify_asan_link_order=0")
set(VPO_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
set(VPO_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
# For a test whose process a preloaded library shares (umockdev): its leaks
# are not the program's.
set(VPO_NO_LEAK_CHECK_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

set(VPO_FUZZ_SECONDS 20 CACHE STRING "How long ctest runs each fuzz target, in seconds")

if(VPO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VPO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VPO_SANITIZE OR VPO_FUZZ)
  # The runtimes ask the program for its default options; every target made
  # after this point links them.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizer_options.c CONTENT [[
/* Made by cmake/Sanitizers.cmake. */
const char* __asan_default_options(void) { return "@VPO_ASAN_OPTIONS@"; }
const char* __ubsan_default_options(void) { return "@VPO_UBSAN_OPTIONS@"; }
const char* __lsan_default_options(void) { return "@VPO_LSAN_OPTIONS@"; }
]] @ONLY)
  add_library(vpo_sanitizer_options OBJECT ${CMAKE_BINARY_DIR}/sanitizer_options.c)
  link_libraries(vpo_sanitizer_options)
endif()
