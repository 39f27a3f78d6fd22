# Runs COMMAND (its words separated by "|") and writes what it prints to OUTPUT, with CR LF line
# ends when CRLF is set; fails when it fails or prints a warning.
#   cmake -DOUTPUT=page.html "-DCOMMAND=mandoc|-Thtml|page.1" [-DCRLF=ON] -P output_to_file.cmake
string(REPLACE "|" ";" command "${COMMAND}")
# The output's folder may not be there yet: a parallel build can come here first.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${command} OUTPUT_FILE "${OUTPUT}.new" ERROR_VARIABLE errors
                RESULT_VARIABLE failed)
if(failed OR errors)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "${COMMAND}: ${failed} ${errors}")
endif()
if(CRLF)
  file(READ "${OUTPUT}.new" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUTPUT}.new" "${text}")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
