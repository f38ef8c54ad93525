# Builds each layer check of the test tree and compares the outcome with what
# the layering allows:
#   cmake -DBUILD_DIR=… -DALLOWED=target,… -DREFUSED=target,… -P check_layers.cmake
# An allowed check must compile; a refused one must fail because the header
# of the layer it may not see is not found.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" REFUSED "${REFUSED}")
foreach(check IN LISTS ALLOWED REFUSED)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${check}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(check IN_LIST ALLOWED AND NOT status EQUAL 0)
    message(FATAL_ERROR "${check} should compile:\n${output}")
  endif()
  if(check IN_LIST REFUSED)
    if(status EQUAL 0)
      message(FATAL_ERROR "${check} compiled, but its layer must not see the header it includes")
    endif()
    if(NOT output MATCHES "No such file or directory")
      message(FATAL_ERROR "${check} failed for another reason than a header out of sight:\n${output}")
    endif()
  endif()
  message(STATUS "${check}: as the layering says")
endforeach()
