# Run by CPack once it has made the packages. CPack gives each member of a Debian package's ar
# archive (debian-binary, control.tar.gz, data.tar.gz) the mode the umask of the cpack run
# leaves; this writes the mode dpkg-deb itself writes, 644, into every member's header, so
# the package is the same whatever the umask.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  # Each member: a 60-byte header (name 16, time 12, owner 6, group 6, mode 8, size 10,
  # "`\n"), then its bytes, padded to an even length.
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(SUBSTRING "${header}" 58 2 end)
    string(STRIP "${member_size}" member_size)
    if(NOT end STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none"
              "${package}" ${mode_offset}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot write the mode of a member of ${package}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
