# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's Arduino IDE examples, fetched once per build tree: `apt-get download arduino`, then
# `dpkg -x` into DEST (nothing installed, no Java). Run with cmake -DDEST=DIR -P exemples_ide.cmake.
if(NOT DEST)
    message(FATAL_ERROR "DEST manquant")
endif()
set(_examples "${DEST}/paquet/usr/share/doc/arduino/examples")
if(EXISTS "${_examples}/01.Basics/Blink/Blink.ino")
    return()
endif()
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
execute_process(COMMAND apt-get download arduino WORKING_DIRECTORY "${DEST}"
    RESULT_VARIABLE _code OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
file(GLOB _deb "${DEST}/arduino_*.deb")
if(NOT _code EQUAL 0 OR NOT _deb)
    message(FATAL_ERROR "apt-get download arduino a echoue (${_code}) : ${_err}\n"
        "(les listes apt manquent ? lancez apt-get update)")
endif()
list(GET _deb 0 _deb)
execute_process(COMMAND dpkg -x "${_deb}" "${DEST}/paquet" RESULT_VARIABLE _code ERROR_VARIABLE _err)
if(NOT _code EQUAL 0 OR NOT EXISTS "${_examples}/01.Basics/Blink/Blink.ino")
    message(FATAL_ERROR "dpkg -x ${_deb} a echoue : ${_err}")
endif()
file(REMOVE "${_deb}")
message(STATUS "Exemples de l'IDE Arduino dans ${_examples}")
