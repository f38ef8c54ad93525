# Writes the manual page of lumora-qr from its template and the program's own help:
#   cmake -DPROGRAM=lumora-qr -DTEMPLATE=lumora-qr.1.in -DOUTPUT=lumora-qr.1
#         -DVERSION=0.1.3 -DCOMMANDS=svg,png,presets list,… -P man_page.cmake
# The program's `--help` and each command's become one subsection each, kept as printed.

# Turns printed text into roff that shows it unchanged in a no-fill block.
function(roff_verbatim text result)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\n." "\n\\&." text "\n${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(sections "")
string(REPLACE "," ";" commands "${COMMANDS}")
list(PREPEND commands "-")
foreach(command IN LISTS commands)
  if(command STREQUAL "-")
    set(arguments "")
  else()
    separate_arguments(arguments UNIX_COMMAND "${command}")
  endif()
  execute_process(
    COMMAND "${PROGRAM}" ${arguments} --help
    OUTPUT_VARIABLE help
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lumora-qr ${command} --help failed (${status}): ${errors}")
  endif()
  roff_verbatim("${help}" help)
  if(command STREQUAL "-")
    set(title "lumora\\-qr")
  else()
    string(REPLACE "-" "\\-" title "lumora-qr ${command}")
  endif()
  string(APPEND sections ".SS \"${title}\"\n.nf\n${help}\n.fi\n")
endforeach()
string(REGEX REPLACE "\n$" "" sections "${sections}")

file(READ "${TEMPLATE}" page)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@COMMAND_HELP@" "${sections}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
