# SPDX-License-Identifier: GPL-3.0-or-later
# One static library per source folder. Each library sees, through an include
# root of its own, only the folders it may use: a header of any other folder is
# not found, so an include that runs up or sideways fails to compile.

# ostrel_library(TARGET SOURCES src... SEES folder... [LINKS target...])
#   SOURCES  its sources, relative to the calling CMakeLists.txt
#   SEES     the folders under src/ whose headers it may include, its own first
#   LINKS    what it links (PUBLIC): other libraries and external packages
function(ostrel_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;SEES;LINKS")
  add_library(${target} STATIC ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${OSTREL_UNITY_BUILD})
  set(root "${PROJECT_BINARY_DIR}/include-roots/${target}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  foreach(used IN LISTS arg_SEES)
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${used}" "${root}/${used}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
  if(arg_LINKS)
    target_link_libraries(${target} PUBLIC ${arg_LINKS})
  endif()
endfunction()
