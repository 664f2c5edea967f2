# The program's texts are written in UTF-8 in the source and reach the program as GBK bytes, the
# code page its strings are in: the translation units that hold texts are compiled with the GBK
# execution character set. Only string literals change (hex escapes and ASCII stay as they are),
# so a whole program library can be compiled this way. GCC converts with iconv; clang knows no
# execution character set but UTF-8, so those units need GCC.
#
# tarvelo_gbk_texts(TARGET <target>) or tarvelo_gbk_texts(SOURCES <file>...)
function(tarvelo_gbk_texts)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "SOURCES")
  set(option -fexec-charset=GBK)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Building such a unit with another compiler fails at once instead of giving UTF-8 texts.
    set(option -fexec-charset=GBK-needs-gcc)
  endif()
  if(arg_TARGET)
    target_compile_options(${arg_TARGET} PRIVATE ${option})
  endif()
  if(arg_SOURCES)
    set_property(SOURCE ${arg_SOURCES} APPEND PROPERTY COMPILE_OPTIONS ${option})
  endif()
endfunction()
