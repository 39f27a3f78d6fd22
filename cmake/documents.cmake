# Makes the documents a build installs or packs from their one source each, as a script:
#   cmake -DKIND=manual -DINPUT=doc/tovrin.1 -DOUTPUT=tovrin.1 -DNEWS=NEWS -DVERSION=1.00
#         [-DMAINTAINER=...] -P documents.cmake
#     the manual page, dated by the newest release in NEWS, with the version, and naming the
#     package's maintainer where REPORTING BUGS says whom to tell;
#   cmake -DKIND=user -DINPUT=README.md -DOUTPUT=README.md -P documents.cmake
#     the README as an installed system reads it: without the parts marked as the source
#     tree's (between <!-- source --> and <!-- /source -->), which name its folders;
#   cmake -DKIND=windows -DINPUT=README.md -DOUTPUT=README.txt -DVERSION=1.00 -P documents.cmake
#     the Windows zip's README.txt: the README's Windows section (between <!-- windows --> and
#     <!-- /windows -->) as plain text in CR LF.
# As included by CMakeLists.txt, it gives tovrin_release_date() only.

# The date of the newest release in NEWS, a line "Tovrin VERSION (YYYY-MM-DD)".
function(tovrin_release_date news out)
  file(STRINGS "${news}" release LIMIT_COUNT 1 REGEX "^Tovrin [0-9.]+ \\([0-9-]+\\)$")
  if(NOT release MATCHES "\\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    message(FATAL_ERROR "${news} names no release \"Tovrin VERSION (YYYY-MM-DD)\"")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
cmake_policy(VERSION 3.25)

file(READ "${INPUT}" text)
if(KIND STREQUAL "manual")
  tovrin_release_date("${NEWS}" date)
  string(REGEX REPLACE "\n\\.TH TOVRIN 1 [^\n]*\n" "\n.TH TOVRIN 1 ${date} \"Tovrin ${VERSION}\" \"User Commands\"\n"
         text "${text}")
  if(MAINTAINER)
    string(REPLACE "-" "\\-" maintainer "${MAINTAINER}")
    string(REPLACE "Report bugs to whoever you have the program from.\n"
                   "Report bugs to whoever you have the program from:\nfor this build, ${maintainer}.\n"
                   text "${text}")
  endif()
elseif(KIND STREQUAL "user")
  while(TRUE)
    string(FIND "${text}" "<!-- source -->\n" begin)
    string(FIND "${text}" "<!-- /source -->\n" end)
    if(begin LESS 0)
      break()
    elseif(end LESS begin)
      message(FATAL_ERROR "${INPUT}: a <!-- source --> mark without its end")
    endif()
    math(EXPR after "${end} + 17")
    string(SUBSTRING "${text}" 0 ${begin} head)
    string(SUBSTRING "${text}" ${after} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  string(REGEX REPLACE "\n?<!-- /?windows -->\n" "\n" text "${text}")
elseif(KIND STREQUAL "windows")
  string(FIND "${text}" "<!-- windows -->\n" begin)
  string(FIND "${text}" "<!-- /windows -->" end)
  if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "${INPUT} has no Windows section between <!-- windows --> marks")
  endif()
  math(EXPR begin "${begin} + 17")
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} text)
  # Markdown to plain text: the heading becomes the title, links their words, and code and
  # emphasis lose their marks.
  string(REGEX REPLACE "^## Windows\n" "" text "${text}")
  set(title "Tovrin ${VERSION} for Windows")
  string(LENGTH "${title}" width)
  string(REPEAT "=" ${width} rule)
  string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
  string(REPLACE "**" "" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(text "${title}\n${rule}\n${text}\n\nThe manual, tovrin.html, is the reference for every option, setting, message\nand exit status; it is written for Linux, and what differs on Windows is\nlisted above.\n")
  string(REPLACE "\n" "\r\n" text "${text}")
else()
  message(FATAL_ERROR "documents.cmake: unknown KIND ${KIND}")
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
