# Runs the layer check on small trees of three folders (low < middle < high): an include downwards passes,
# an include upwards, directly or from a header, fails and names the file, and a header name in two
# folders fails. Script mode: cmake -D CHECK=CheckLayers.cmake -D WORK=folder -P LayerCheckTest.cmake
file(REMOVE_RECURSE ${WORK})

# check(NAME EXPECT_PASS EXPECTED_TEXT FILE CONTENT [FILE CONTENT ...]): a tree of the files, checked.
function(check name expectPass expectedText)
  set(tree ${WORK}/${name})
  file(WRITE ${tree}/low/Low.h "#pragma once\n")
  file(WRITE ${tree}/middle/include/Middle.h "#pragma once\n#include \"Low.h\"\n")
  file(WRITE ${tree}/high/High.h "#pragma once\n#include <vector>\n#include \"Middle.h\"\n")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files file content)
    file(WRITE ${tree}/${file} "${content}")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -D SOURCE_DIR=${tree} "-DLAYERS=low;middle;high" -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE output)
  if(expectPass AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check failed on a tree in order:\n${output}")
  endif()
  if(NOT expectPass AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed a tree out of order")
  endif()
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(NOT output MATCHES "${expectedText}")
    message(FATAL_ERROR "${name}: expected \"${expectedText}\" in:\n${output}")
  endif()
endfunction()

check(downwards TRUE "" high/High.cpp "#include \"High.h\"\n#include \"Low.h\"\n")
check(upwards FALSE "low/Low.cpp includes Middle.h of middle, a layer above low"
      low/Low.cpp "#include \"Low.h\"\n#include \"Middle.h\"\n")
check(upwards_from_a_header FALSE "middle/include/Middle.h includes High.h of high, a layer above middle"
      middle/include/Middle.h "#pragma once\n#include \"High.h\"\n")
check(same_name_twice FALSE "Low.h is a header of both low and high" high/Low.h "#pragma once\n")
