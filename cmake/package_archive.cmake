# Run by CPack once it has made the packages. The Windows zip is written anew by Info-ZIP's zip
# so that the same sources give the same bytes whatever the time zone, locale, umask and folder
# of the build: its entries in byte order of their names, each file with the mode of its kind
# (755 the program, 644 the rest), every time SOURCE_DATE_EPOCH (cmake/cpack_project.cmake) as
# a DOS time in UTC, and no extra field (CPack's writer keeps each file's change time and
# owner there).
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
if(NOT CPACK_TOVRIN_ZIP)
  message(STATUS "The zip is CPack's own, not the same from one build to the next: install zip")
  return()
endif()
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.d")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${package}" WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${work}" "${work}/*")
  list(SORT entries)
  set(list "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "\\.exe$")
      file(CHMOD "${work}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${work}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${work}/${entry}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot set the time of ${entry}")
    endif()
    string(APPEND list "${entry}\n")
  endforeach()
  file(WRITE "${work}.list" "${list}")
  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_TOVRIN_ZIP}" -X -D -9 -q "${package}" -@
                  INPUT_FILE "${work}.list" WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot write ${package}")
  endif()
  file(REMOVE_RECURSE "${work}")
  file(REMOVE "${work}.list")
endforeach()
