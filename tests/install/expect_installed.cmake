# Installs the build into a directory of its own and checks that the binary, the manual and the
# examples land where the manual says they are.
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(file bin/rtty share/man/man1/rtty.1 share/doc/rtty/examples/macros.txt
             share/doc/rtty/examples/demo.scn)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} was not installed:\n${output}")
  endif()
endforeach()
file(READ ${prefix}/share/man/man1/rtty.1 manual)
string(FIND "${manual}" "/usr/local/share/doc/rtty/examples/macros.txt" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the manual does not say where the examples are installed")
endif()
file(REMOVE_RECURSE ${prefix})
