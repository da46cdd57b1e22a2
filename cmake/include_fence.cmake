# SPDX-License-Identifier: AGPL-3.0-or-later
# Fails when a source includes a header under a folder other than those it
# may: cmake -DPREFIX=viewer/ -DALLOWED=viewer/viewer_pane.h
#   -DFILES=<file;...> [-DSTAMP=<file>] -P include_fence.cmake
# PREFIX is the folder fenced off, ALLOWED the headers of it that may be
# included, an entry ending in / every header below that folder; STAMP is
# touched when every file passes.
cmake_minimum_required(VERSION 3.25)
set(_found "")
foreach(_file IN LISTS FILES)
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${PREFIX}")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" _header "${_line}")
    set(_allowed FALSE)
    foreach(_entry IN LISTS ALLOWED)
      string(FIND "${_header}" "${_entry}" _at)
      if(_header STREQUAL _entry OR (_entry MATCHES "/$" AND _at EQUAL 0))
        set(_allowed TRUE)
      endif()
    endforeach()
    if(NOT _allowed)
      string(APPEND _found "\n  ${_file}: ${_header}")
    endif()
  endforeach()
endforeach()
if(_found)
  list(JOIN ALLOWED ", " _allowed)
  message(FATAL_ERROR "Of ${PREFIX}, only ${_allowed} may be included here:${_found}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
