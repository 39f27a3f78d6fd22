# Run by CPack once the package's files are staged, before they are packed. For the Debian
# package it puts the documentation as Debian keeps it: manual pages, the README and the
# changelogs compressed with gzip -9n (no name, no time stamp), the licence as a
# machine-readable copyright file, the upstream NEWS as changelog.gz and a changelog.Debian.gz
# made from it; and it takes from the program the sections Debian's strip takes. Every file it
# writes gets the same mode wherever it is built, so the package is the same from one build to
# the next.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(doc "${root}/usr/share/doc/tovrin")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "no ${doc} in the staged package")
endif()

function(tovrin_write path text)
  file(WRITE "${path}" "${text}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

function(tovrin_gzip path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${path}")
  endif()
endfunction()

# The licence, as a copyright file in Debian's machine-readable format (the MIT licence is
# called Expat there).
file(READ "${doc}/LICENSE" licence)
file(REMOVE "${doc}/LICENSE")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
string(CONCAT copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Tovrin\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the Tovrin authors\n"
  "License: Expat\n"
  " ${licence}\n")
tovrin_write("${doc}/copyright" "${copyright}")

# changelog.Debian: one entry for each release in NEWS, with the package's revision. A NEWS
# release is a line "Tovrin VERSION (YYYY-MM-DD)", then items "- ..." continued by lines
# indented by two blanks.
file(READ "${doc}/NEWS" news)
string(REPLACE ";" "<semicolon>" news "${news}")
string(REPLACE "\n" ";" news "${news}")
set(changelog "")
set(entry "")
foreach(line IN LISTS news)
  if(line MATCHES "^Tovrin ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    set(version "${CMAKE_MATCH_1}")
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2}" OUTPUT_VARIABLE date
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "NEWS: no date in ${line}")
    endif()
    if(entry)
      string(APPEND changelog "${entry}${trailer}\n")
    endif()
    set(entry "tovrin (${version}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  elseif(entry AND line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(entry AND line MATCHES "^  (.*)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT entry)
  message(FATAL_ERROR "NEWS names no release")
endif()
string(APPEND changelog "${entry}${trailer}")
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
tovrin_write("${doc}/changelog.Debian" "${changelog}")
tovrin_gzip("${doc}/changelog.Debian")
file(RENAME "${doc}/NEWS" "${doc}/changelog")
tovrin_gzip("${doc}/changelog")
tovrin_gzip("${doc}/README.md")

# This package is made outside the Debian archive, so its first entry has no request for
# packaging (ITP) bug to close.
foreach(folder "${root}/usr/share/lintian" "${root}/usr/share/lintian/overrides")
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
tovrin_write("${root}/usr/share/lintian/overrides/tovrin"
  "# Made outside the Debian archive: there is no ITP bug for the first entry to close.
tovrin binary: initial-upload-closes-no-bugs
")

file(GLOB_RECURSE pages "${root}/usr/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  tovrin_gzip("${page}")
endforeach()

# What dh_strip takes from a program besides its symbols.
execute_process(COMMAND "${CPACK_TOVRIN_STRIP}" --remove-section=.comment --remove-section=.note
                        "${root}/usr/bin/tovrin" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot strip ${root}/usr/bin/tovrin")
endif()
