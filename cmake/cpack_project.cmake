# Read by CPack for each package it makes, before it makes it.

# The time stamp of every file in a package: the last commit's time, or, without a git
# history, the date of the newest release in NEWS; SOURCE_DATE_EPOCH, when set, wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(TOVRIN_GIT git)
  if(TOVRIN_GIT AND EXISTS "${CPACK_TOVRIN_SOURCE_DIR}/.git")
    execute_process(COMMAND "${TOVRIN_GIT}" -C "${CPACK_TOVRIN_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_TOVRIN_SOURCE_DIR}/NEWS" release LIMIT_COUNT 1
         REGEX "^Tovrin [0-9.]+ \\([0-9-]+\\)$")
    string(REGEX REPLACE "^.*\\((.*)\\)$" "\\1" day "${release}")
    execute_process(COMMAND date -u -d "${day}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No time for the package's files: no git history and no release date in NEWS")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A zip entry's time is a DOS time, which is local time: written as UTC, the same epoch gives
# the same bytes in every time zone.
set(ENV{TZ} UTC)
