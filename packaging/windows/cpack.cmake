# What a Windows user downloads, made by CPack from the mingw build
# (cmake --build --preset mingw --target package): a portable zip and an
# NSIS installer, each with the two programs and the read-me. No .deb here.
#   vpo-analyzer-<version>-win64.zip
#   vpo-analyzer-<version>-win64-setup.exe
# The installer (NSIS.template.in beside this file) installs for the current
# user or for all users, adds a Start-menu shortcut and an uninstaller, and
# installs over an earlier version.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME "vpo-analyzer-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "vpo-analyzer")
set(CPACK_PACKAGING_INSTALL_PREFIX "")  # not the Debian package's /usr
set(CPACK_STRIP_FILES ON)
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # our NSIS.template.in
set(CPACK_NSIS_PACKAGE_NAME "ЗЕЛ Анализатор ВПО")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)
