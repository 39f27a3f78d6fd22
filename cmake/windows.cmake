# The Windows build: natively, or cross-built with cmake/mingw-w64-x86_64.cmake.

# The Windows host's needs, for tovrin_core and the programs defined after it.
macro(tovrin_windows_host)
  # The sound card through the waveform API.
  target_link_libraries(tovrin_core PUBLIC winmm)
  # MinGW's programs carry libgcc, libstdc++ and winpthread in them: no DLL beside the program.
  # No link time in the program's header, so the same sources link to the same bytes.
  if(MINGW)
    add_link_options(-static -Wl,--no-insert-timestamp)
  endif()
endmacro()

# GoogleTest from its sources (Debian's googletest package), built with the cross compiler.
function(tovrin_add_cross_googletest)
  set(TOVRIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${TOVRIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(STATUS "Tests: not built (install googletest for its sources)")
    set(TOVRIN_TESTS OFF PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "Tests: not built (install wine to run them)")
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

# From the Linux build: a cross-built tovrin.exe run end to end under Wine, on a pseudo-terminal
# and redirected to a file (cmake -DTOVRIN_WINDOWS_EXE=build-win/tovrin.exe).
function(tovrin_add_wine_e2e)
  set(TOVRIN_WINDOWS_EXE "" CACHE FILEPATH "A cross-built tovrin.exe to run end to end under Wine")
  if(NOT TOVRIN_WINDOWS_EXE)
    return()
  endif()
  find_program(TOVRIN_WINE_PROGRAM wine REQUIRED)
  # Wine is started without address randomisation, as the cross build's tests are
  # (cmake/mingw-w64-x86_64.cmake); empty when setarch cannot do that here.
  set(launcher "")
  find_program(TOVRIN_SETARCH setarch)
  if(TOVRIN_SETARCH)
    execute_process(COMMAND ${TOVRIN_SETARCH} -R true RESULT_VARIABLE norandom OUTPUT_QUIET
                    ERROR_QUIET)
    if(norandom EQUAL 0)
      set(launcher ${TOVRIN_SETARCH})
    endif()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine_e2e/*.cpp)
  add_executable(tovrin_wine_e2e ${sources} ${CMAKE_SOURCE_DIR}/tests/e2e/pty_run.cpp)
  target_include_directories(tovrin_wine_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tovrin_wine_e2e PRIVATE GTest::gtest GTest::gtest_main util)
  get_filename_component(exe ${TOVRIN_WINDOWS_EXE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  target_compile_definitions(tovrin_wine_e2e PRIVATE TOVRIN_WINE="${TOVRIN_WINE_PROGRAM}"
                                                     TOVRIN_SETARCH="${launcher}"
                                                     TOVRIN_WINDOWS_EXE="${exe}"
                                                     TOVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Wine's start adds a few seconds to every run of the program.
  gtest_discover_tests(tovrin_wine_e2e DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS wine TIMEOUT 180)
endfunction()

# What cmake --install and cpack put in the Windows folder and its zip, tovrin-<version>-win64.zip:
# the program, the licence with the notices of the runtime linked into it, a README and the
# manual for Windows, the example list and the Task Scheduler examples, all text in CR LF. No
# Unix file (manual page, systemd unit) goes in.
macro(tovrin_windows_package)
  set(dir ${CMAKE_BINARY_DIR}/windows-package)
  add_custom_command(
    OUTPUT ${dir}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${dir}/LICENSE.txt
            "-DINPUTS=${CMAKE_SOURCE_DIR}/LICENSE|${CMAKE_SOURCE_DIR}/contrib/windows/RUNTIME-NOTICES.txt"
            -P ${CMAKE_SOURCE_DIR}/cmake/text_file.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/contrib/windows/RUNTIME-NOTICES.txt
            ${CMAKE_SOURCE_DIR}/cmake/text_file.cmake
    VERBATIM)
  # README.txt is the README's Windows section, so the two say the same.
  add_custom_command(
    OUTPUT ${dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -DKIND=windows -DINPUT=${CMAKE_SOURCE_DIR}/README.md
            -DOUTPUT=${dir}/README.txt -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/documents.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/documents.cmake
    VERBATIM)
  set(files ${dir}/LICENSE.txt ${dir}/README.txt)
  # The manual, from the manual page the build dates (CMakeLists.txt), as HTML in CR LF.
  find_program(TOVRIN_MANDOC mandoc)
  find_program(TOVRIN_GROFF groff)
  if(TOVRIN_MANDOC)
    set(html_command "${TOVRIN_MANDOC}|-Thtml|${TOVRIN_MANUAL_PAGE}")
  elseif(TOVRIN_GROFF)
    set(html_command "${TOVRIN_GROFF}|-man|-Thtml|${TOVRIN_MANUAL_PAGE}")
  endif()
  if(html_command)
    add_custom_command(
      OUTPUT ${dir}/tovrin.html
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${dir}/tovrin.html -DCOMMAND=${html_command} -DCRLF=ON
              -P ${CMAKE_SOURCE_DIR}/cmake/output_to_file.cmake
      DEPENDS ${TOVRIN_MANUAL_PAGE} ${CMAKE_SOURCE_DIR}/cmake/output_to_file.cmake
      VERBATIM)
    list(APPEND files ${dir}/tovrin.html)
  else()
    message(WARNING "The Windows zip will lack the manual: install mandoc (or groff) for it")
  endif()
  add_custom_target(tovrin_windows_documents ALL DEPENDS ${files})
  # The dated manual page is made by its own target, once, before the HTML is made from it.
  add_dependencies(tovrin_windows_documents tovrin_manual_page)

  install(TARGETS tovrin RUNTIME DESTINATION .)
  install(FILES ${files} contrib/TOVRIN.BBS DESTINATION .)
  # The Task Scheduler's nightly task, which README.txt names.
  install(FILES contrib/tovrin-nightly.cmd contrib/tovrin-nightly.xml DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tovrin-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  find_program(TOVRIN_ZIP zip)
  set(CPACK_TOVRIN_ZIP "${TOVRIN_ZIP}")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_archive.cmake)
endmacro()
