# The compile and link flags Debian's policy asks of a package, for the Linux release build
# (not for mingw, the sanitizer build, the fuzz targets or a Debug build), with the stack clash
# and control-flow protections the newer distributions add, and the file-name maps that keep
# the source and build folders out of the program, so that the same sources give the same bytes
# wherever they are built. A distribution's build turns it off and brings its own flags.
option(TOVRIN_HARDENING "Debian's hardening flags in a Linux release build" ON)
include(CheckCXXCompilerFlag)

macro(tovrin_release_hardening)
  if(TOVRIN_HARDENING AND TOVRIN_HOST STREQUAL "linux" AND NOT TOVRIN_SANITIZE
     AND NOT TOVRIN_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(TOVRIN_HARDENING_ACTIVE ON)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
    find_program(TOVRIN_DPKG_BUILDFLAGS dpkg-buildflags)
    if(TOVRIN_DPKG_BUILDFLAGS)
      # CMake reads no CPPFLAGS, where the fortify flag is; "-z now" comes only with +all.
      # dpkg-buildflags maps the folder it starts in, the source folder, to ".".
      foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
          COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                  ${TOVRIN_DPKG_BUILDFLAGS} --get ${kind}
          WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
          OUTPUT_VARIABLE tovrin_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
      endforeach()
      set(CMAKE_CXX_FLAGS "${tovrin_CPPFLAGS} ${tovrin_CXXFLAGS} ${CMAKE_CXX_FLAGS}")
      set(CMAKE_EXE_LINKER_FLAGS "${tovrin_LDFLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
      message(STATUS "Hardening: the flags of dpkg-buildflags (hardening=+all)")
    else()
      # _FORTIFY_SOURCE works only with optimisation, which a build without a type lacks.
      if(NOT CMAKE_BUILD_TYPE)
        set(CMAKE_CXX_FLAGS "-O2 ${CMAKE_CXX_FLAGS}")
      endif()
      set(CMAKE_CXX_FLAGS "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -fstack-protector-strong \
-Wformat -Werror=format-security -D_FORTIFY_SOURCE=2 ${CMAKE_CXX_FLAGS}")
      set(CMAKE_EXE_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ${CMAKE_EXE_LINKER_FLAGS}")
      message(STATUS "Hardening: Debian's flags, set here (no dpkg-buildflags)")
    endif()
    # Given once: dpkg-buildflags of a newer Debian has them already.
    check_cxx_compiler_flag(-fstack-clash-protection TOVRIN_HAVE_STACK_CLASH_PROTECTION)
    if(TOVRIN_HAVE_STACK_CLASH_PROTECTION AND NOT CMAKE_CXX_FLAGS MATCHES "-fstack-clash-protection")
      set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -fstack-clash-protection")
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
      check_cxx_compiler_flag(-fcf-protection=full TOVRIN_HAVE_CF_PROTECTION)
      if(TOVRIN_HAVE_CF_PROTECTION AND NOT CMAKE_CXX_FLAGS MATCHES "-fcf-protection")
        set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -fcf-protection=full")
      endif()
    endif()
    # The build folder may lie anywhere, inside the source folder or not: GCC tries the map
    # given last first.
    set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
  endif()
endmacro()
