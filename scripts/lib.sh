# Shared by scripts/run and scripts/test. Source it; do not run it.

VPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages that building, running and testing need. The build
# renders the icons (librsvg2-bin, python3) and makes the manual pages
# (help2man); the package test runs Debian's validators.
VPO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libudev-dev libxcb1-dev libxcb-keysyms1-dev
  libhidapi-hidraw0 libhidapi-dev
  fonts-dejavu-core fonts-liberation2
  librsvg2-bin python3 help2man
  qt6-translations-l10n qt6-wayland
)
# What configuring the tests needs: the `default` preset has them.
VPO_TEST_BUILD_PACKAGES=(
  libgtest-dev libgmock-dev googletest
  umockdev libumockdev-dev
)
# What running them needs besides.
VPO_TEST_PACKAGES=(
  "${VPO_TEST_BUILD_PACKAGES[@]}"
  xvfb xauth xdotool x11-utils
  file lintian appstream desktop-file-utils
  weston dbus-daemon strace
  clang-format-14
)
# The Windows build (mingw-w64, posix threads), Wine to run its tests (with a
# window manager for the window tests), NSIS for the installer.
VPO_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64
  openbox nsis
)

# Only for scripts/windows-screenshot, which remakes the README's picture.
VPO_DOC_PACKAGES=(
  imagemagick xvfb xdotool
)
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
VPO_FUZZ_PACKAGES=(
  clang-14 libclang-rt-14-dev
)

vpo_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages that are missing; does nothing when all are there.
vpo_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    vpo_sudo apt-get update -qq
    vpo_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The C and C++ files that the tree's .clang-format governs.
vpo_formatted_files() {
  git -C "$VPO_ROOT" ls-files -z -- '*.c' '*.cpp' '*.h'
}

# vpo_build PRESET [TARGET...]: configures and builds the preset, or only
# the targets given.
vpo_build() {
  local preset="$1"
  shift
  cmake --preset "$preset" -S "$VPO_ROOT" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" ${1:+--target "$@"}
}
