# Helpers shared by every subsystem folder.

function(grel_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${GREL_WERROR}>>:-Werror>
    $<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=-Wall,-Wextra>)
endfunction()

# .cu files are CUDA for nvcc and plain C++ for the host device.
function(grel_device_sources target)
  if(GREL_DEVICE STREQUAL "host" AND ARGN)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
      PROPERTIES LANGUAGE CXX COMPILE_OPTIONS "-xc++")
  endif()
endfunction()

# One static library per subsystem folder: grel_<name> from every .cpp and .cu
# in the calling folder (main.cpp belongs to the program, not the library).
function(grel_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB cu CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cu)
  list(FILTER cpp EXCLUDE REGEX "/main\\.cpp$")
  set(target grel_${name})
  if(cpp OR cu)
    add_library(${target} STATIC ${cpp} ${cu})
    grel_device_sources(${target} ${cu})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    grel_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test and benchmark programs have one source each, <path>.cpp or <path>.cu below the
# calling folder, and one line in its CMakeLists.txt that names it.
function(grel_program_source variable path)
  foreach(extension cpp cu)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${path}.${extension})
    if(EXISTS ${source})
      set_property(DIRECTORY APPEND PROPERTY GREL_LISTED_SOURCES ${source})
      set(${variable} ${source} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${path}: neither .cpp nor .cu")
endfunction()

# A test or benchmark program from its source, linked with the libraries that follow.
function(grel_add_program name source)
  add_executable(${name} ${source})
  if(source MATCHES "\\.cu$")
    grel_device_sources(${name} ${source})
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN})
  grel_warnings(${name})
endfunction()

# A program source without its line would never be built or run, so the configuration
# stops on one. The patterns are below the calling folder.
function(grel_require_listed)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE patterns)
  file(GLOB unlisted CONFIGURE_DEPENDS ${patterns})
  get_property(listed DIRECTORY PROPERTY GREL_LISTED_SOURCES)
  if(listed)
    list(REMOVE_ITEM unlisted ${listed})
  endif()
  if(unlisted)
    list(JOIN unlisted "\n  " files)
    message(FATAL_ERROR "No line of ${CMAKE_CURRENT_LIST_FILE} builds\n  ${files}")
  endif()
endfunction()
