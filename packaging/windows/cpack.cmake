# What a Windows user downloads, made by CPack from the mingw build
# (cmake --build --preset mingw --target package): a portable zip and an
# NSIS installer, each with the two programs and the read-me. No .deb here.
#   vpo-analyzer-<version>-win64.zip
#   vpo-analyzer-<version>-win64-setup.exe
# The installer (NSIS.template.in beside this file) installs for the current
# user or for all users, adds a Start-menu shortcut and an uninstaller, and
# installs over an earlier version; it explains the FTDI driver when that is
# missing, and neither it nor the uninstaller touches a running copy.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME "vpo-analyzer-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "vpo-analyzer")
set(CPACK_PACKAGING_INSTALL_PREFIX "")  # not the Debian package's /usr
set(CPACK_STRIP_FILES ON)
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # our NSIS.template.in
set(CPACK_NSIS_PACKAGE_NAME "ЗЕЛ Анализатор ВПО")
# What the installer takes from the build: the programs' icon, the four-part
# version of its version information, and the name of the mutexes that the
# running programs hold.
set(CPACK_VPO_ICON "${VPO_ICON_ICO}")
set(CPACK_VPO_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(CPACK_VPO_RUNNING_COPY_NAME "${VPO_RUNNING_COPY_NAME}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)
