# A wing is one folder and one library. Its headers are found as "<folder>/<name>.h" only by
# targets that link it: each wing publishes an include root of its own, under the build tree,
# that holds nothing but a link to its folder. So an #include of a wing that a target does not
# link fails to compile, and target_link_libraries states every allowed arrow.

# Makes `folder` (relative to the source root) reachable through `target`'s include root.
function(tarvelo_publish_folder target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# tarvelo_wing(<target>): a library of the current folder's sources (static, or header-only when
# the folder has no .cpp), publishing the folder.
function(tarvelo_wing target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set_property(GLOBAL APPEND PROPERTY TARVELO_WINGS ${target})
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    tarvelo_publish_folder(${target} PUBLIC ${folder})
  else()
    add_library(${target} INTERFACE ${headers})
    tarvelo_publish_folder(${target} INTERFACE ${folder})
  endif()
endfunction()

# Writes every wing's links to other wings, one "from -> to" line each, for the test that holds
# docs/architecture.md's diagram to the build.
function(tarvelo_write_wing_links file)
  get_property(wings GLOBAL PROPERTY TARVELO_WINGS)
  set(lines "")
  foreach(wing IN LISTS wings)
    get_target_property(type ${wing} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${wing} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${wing} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link IN_LIST wings)
        list(APPEND lines "${wing} -> ${link}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  list(SORT lines)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()
