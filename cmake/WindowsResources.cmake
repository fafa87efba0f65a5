# The version information and the manifest of a Windows program, made from
# the project's one version number (packaging/windows/program.rc.in and
# program.manifest.in):
#   vpo_windows_program_resources(vpo-identify DESCRIPTION "..." [COMMON_CONTROLS])
# COMMON_CONTROLS asks for version 6 of the common controls (themed
# controls) for a program with windows. Every program is aware of each
# monitor's DPI (per-monitor, version 2: Windows 10 1703 on); older Windows
# reads dpiAware, or the rest of the dpiAwareness list, and makes it aware of
# the system's DPI.
function(vpo_windows_program_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "COMMON_CONTROLS" "DESCRIPTION" "")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(VPO_RC_NAME ${target})
  set(VPO_RC_FILE_NAME ${target}.exe)
  set(VPO_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(VPO_RC_COMMON_CONTROLS "")
  if(arg_COMMON_CONTROLS)
    set(VPO_RC_COMMON_CONTROLS [[
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]])
  endif()
  set(VPO_RC_MANIFEST ${dir}/${target}.manifest)
  set(templates ${PROJECT_SOURCE_DIR}/packaging/windows)
  configure_file(${templates}/program.manifest.in ${VPO_RC_MANIFEST} @ONLY)
  configure_file(${templates}/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${VPO_RC_MANIFEST})
endfunction()
