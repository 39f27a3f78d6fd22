# Writes OUTPUT from the files in INPUTS (separated by "|"), one after the other with an empty
# line between them, every line ending in CR LF, as Windows' own tools write text.
#   cmake -DOUTPUT=out.txt -DINPUTS=a.txt|b.txt -P text_file.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
set(text "")
foreach(input IN LISTS inputs)
  file(READ "${input}" part)
  string(REPLACE "\r\n" "\n" part "${part}")
  string(REGEX REPLACE "\n+$" "" part "${part}")
  string(APPEND part "\n")
  if(text)
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
