# Builds a probe that includes a header across the layers and passes only if the compiler
# refuses it for that header: any other failure is a broken build, not a working guard.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${PROBE} built: the include of ${HEADER} was not refused")
endif()
# GCC and clang word the missing header differently.
string(FIND "${output}" "${HEADER}: No such file or directory" at)
string(FIND "${output}" "'${HEADER}' file not found" clangAt)
if(at EQUAL -1 AND clangAt EQUAL -1)
  message(FATAL_ERROR "${PROBE} failed for another reason than ${HEADER}:\n${output}")
endif()
