# The Windows host (TOVRIN_HOST windows), natively or cross-built with
# cmake/mingw-w64-x86_64.cmake.

# The sound card through the waveform API.
target_link_libraries(tovrin_core PUBLIC winmm)
# MinGW's programs carry libgcc, libstdc++ and winpthread in them: no DLL beside the program.
if(MINGW)
  add_link_options(-static)
endif()

# GoogleTest from its sources (Debian's googletest package), built with the cross compiler.
function(tovrin_add_cross_googletest)
  set(TOVRIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${TOVRIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(STATUS "Tests: not built (install googletest for its sources)")
    set(TOVRIN_TESTS OFF PARENT_SCOPE)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TOVRIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest is built with its own warnings, not the program's.
  foreach(target gtest gtest_main gmock gmock_main)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
  endforeach()
endfunction()
