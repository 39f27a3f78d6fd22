# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically (cmake/windows.cmake), so no DLL goes beside them. With
# Wine installed, the tests run through it (ctest); give Wine a prefix of its own through
# WINEPREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVRIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TOVRIN_WINE wine)
  find_program(TOVRIN_SETARCH setarch)
  if(TOVRIN_WINE AND TOVRIN_SETARCH)
    # Wine without its preloader now and then finds the fixed address of its shared user data
    # taken by a randomised mapping, and does not start. Without address randomisation the
    # layout is the same at every start.
    execute_process(COMMAND ${TOVRIN_SETARCH} -R true RESULT_VARIABLE norandom OUTPUT_QUIET
                    ERROR_QUIET)
  endif()
  if(TOVRIN_WINE AND TOVRIN_SETARCH AND norandom EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRIN_SETARCH} -R ${TOVRIN_WINE})
  elseif(TOVRIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRIN_WINE})
  endif()
endif()
