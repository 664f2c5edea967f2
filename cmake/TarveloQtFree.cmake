# The program's own libraries are written against the framework only: neither they nor any
# library whose headers they see may bring Qt. Qt's include directories therefore never reach
# their sources, so an #include of a Qt header there fails to compile; this check also catches
# a Qt link added to them, or a framework wing that starts to pass Qt on PUBLIC.

# Fails the configuration when `target` links Qt, or when a library it links passes Qt on to its
# users (INTERFACE_LINK_LIBRARIES, followed through; $<LINK_ONLY:...> entries carry no headers).
function(tarvelo_require_qt_free target)
  get_target_property(direct ${target} LINK_LIBRARIES)
  set(pending "")
  if(direct)
    set(pending ${direct})
  endif()
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "Qt[0-9]*::" OR item MATCHES "^Qt[0-9]")
      message(FATAL_ERROR "${target} must not see Qt, but reaches ${item}; link Qt PRIVATE in the "
                          "wing that needs it and keep Qt out of its public headers")
    endif()
    if(TARGET ${item})
      get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
      if(passed)
        list(APPEND pending ${passed})
      endif()
    endif()
  endwhile()
endfunction()
