# An import library made from a module-definition (.def) file, for binding a
# program at load time to a DLL that the build does not have (or that a test
# replaces by a stand-in). With "Name @ordinal NONAME" entries the program
# imports by ordinal only. Gives an IMPORTED target <target>:
#   vpo_import_library(ftd2xx_imports DEF ${CMAKE_CURRENT_BINARY_DIR}/ftd2xx.def)
function(vpo_import_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEF" "")
  get_filename_component(def ${arg_DEF} ABSOLUTE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(msvc_machine X86)
    set(gnu_machine i386)
  else()
    set(msvc_machine X64)
    set(gnu_machine i386:x86-64)
  endif()
  if(MSVC)
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/${target}.lib)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_AR} /nologo /def:${def} /out:${lib} /machine:${msvc_machine}
      DEPENDS ${def} VERBATIM)
  else()
    if(NOT CMAKE_DLLTOOL)
      get_filename_component(cxx_name ${CMAKE_CXX_COMPILER} NAME)
      string(REGEX REPLACE "g\\+\\+.*$|c\\+\\+.*$|clang\\+\\+.*$" "" tool_prefix "${cxx_name}")
      find_program(CMAKE_DLLTOOL NAMES ${tool_prefix}dlltool dlltool REQUIRED)
    endif()
    set(lib ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_DLLTOOL} -m ${gnu_machine} -d ${def} -l ${lib}
      DEPENDS ${def} VERBATIM)
  endif()
  add_custom_target(${target}_implib DEPENDS ${lib})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${lib})
  add_dependencies(${target} ${target}_implib)
endfunction()
