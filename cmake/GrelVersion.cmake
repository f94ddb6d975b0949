# driver/version.h in <build>/generated, from grel's version: that of project(grel VERSION ...)
# in the top CMakeLists.txt. The fuzz project, which has a project() of its own, reads it
# from there too.

# The version of grel's project() line.
function(grel_project_version out)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakeLists.txt project_line REGEX "^project\\(grel VERSION ")
  string(REGEX MATCH "VERSION ([0-9.]+)" version "${project_line}")
  if(NOT version)
    message(FATAL_ERROR "no project(grel VERSION ...) line in ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakeLists.txt")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# Writes the header for the version given; its folder, to put on the include path, in <out_dir>.
function(grel_version_header version out_dir)
  set(GREL_VERSION_TEXT ${version})
  set(dir ${CMAKE_BINARY_DIR}/generated)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/driver/version.h.in ${dir}/driver/version.h @ONLY)
  set(${out_dir} ${dir} PARENT_SCOPE)
endfunction()
