# The boundary between the engine half and the front ends, kept by the compiler.
#
# quintor_codec_header_guard: an include folder that shadows every FFmpeg and SDL header with one that
# stops the compilation. Front-end targets link it (quintor_front_end), and so does the public header
# check, so a codec header reached from there, directly or through another header, fails to compile.
set(QUINTOR_GUARD_DIR ${CMAKE_BINARY_DIR}/codec_header_guard)
set(guardText "#error \"The codec and sound headers are the engine's own: include the engine's public headers instead.\"\n")
foreach(dir IN LISTS FFMPEG_HEADERS_INCLUDE_DIRS)
  file(GLOB codecHeaders RELATIVE ${dir} ${dir}/libav*/*.h ${dir}/libsw*/*.h ${dir}/libpostproc/*.h)
  foreach(header IN LISTS codecHeaders)
    file(CONFIGURE OUTPUT ${QUINTOR_GUARD_DIR}/${header} CONTENT "${guardText}")
  endforeach()
endforeach()
foreach(dir IN LISTS SDL2_HEADERS_INCLUDE_DIRS)
  file(GLOB sdlHeaders RELATIVE ${dir} ${dir}/*.h)
  foreach(header IN LISTS sdlHeaders)
    file(CONFIGURE OUTPUT ${QUINTOR_GUARD_DIR}/SDL2/${header} CONTENT "${guardText}")
  endforeach()
endforeach()
add_library(quintor_codec_header_guard INTERFACE)
target_include_directories(quintor_codec_header_guard BEFORE INTERFACE ${QUINTOR_GUARD_DIR})

# A front end (the window, its dialogs and controls, the command line, the batch): it sees the engine's
# public headers only.
function(quintor_front_end target)
  target_link_libraries(${target} PRIVATE quintor_codec_header_guard)
endfunction()

# Compiles each public header of a target alone, with the guard in place: every public header is
# self-contained and reaches no codec or SDL header. Part of every build.
function(quintor_check_public_headers target folder)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(sources "")
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME_WE)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/header_check/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${name}.h\"\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${target}_header_check OBJECT ${sources})
  target_link_libraries(${target}_header_check PRIVATE quintor_codec_header_guard ${target})
endfunction()

# Fails the configuration when the target links, directly or through the targets it links, a library whose
# name matches the pattern (checked once every target is known).
function(quintor_forbid_links target pattern)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL quintor_check_links [[${target}]] [[${pattern}]])")
endfunction()

function(quintor_check_links target pattern)
  set(pending ${target})
  set(seen "")
  set(found "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "${pattern}")
        list(APPEND found "${link} (through ${current})")
      elseif(TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  if(found)
    list(JOIN found ", " found)
    message(FATAL_ERROR "${target} must not link ${found}")
  endif()
endfunction()
