# SPDX-License-Identifier: AGPL-3.0-or-later
# Finds the MuPDF engine as Debian ships it: static libmupdf.a and
# libmupdf-third.a, whose pkg-config file does not list what they link against.
# Defines the imported target MuPDF::MuPDF.

find_path(MuPDF_INCLUDE_DIR NAMES mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES mupdf-third)

set(_mupdf_deps mujs gumbo harfbuzz freetype jpeg openjp2 jbig2dec z m)
set(_mupdf_dep_libs)
foreach(_dep IN LISTS _mupdf_deps)
  find_library(MuPDF_DEP_${_dep} NAMES ${_dep})
  list(APPEND _mupdf_dep_libs MuPDF_DEP_${_dep})
endforeach()

if(MuPDF_INCLUDE_DIR AND EXISTS "${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h")
  file(STRINGS "${MuPDF_INCLUDE_DIR}/mupdf/fitz/version.h" _mupdf_version_line
       REGEX "^#define FZ_VERSION \"[^\"]+\"")
  string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" MuPDF_VERSION "${_mupdf_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF
  REQUIRED_VARS MuPDF_LIBRARY MuPDF_THIRD_LIBRARY MuPDF_INCLUDE_DIR ${_mupdf_dep_libs}
  VERSION_VAR MuPDF_VERSION)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
  add_library(MuPDF::MuPDF STATIC IMPORTED)
  set(_mupdf_link "${MuPDF_THIRD_LIBRARY}")
  foreach(_dep IN LISTS _mupdf_deps)
    list(APPEND _mupdf_link "${MuPDF_DEP_${_dep}}")
  endforeach()
  set_target_properties(MuPDF::MuPDF PROPERTIES
    IMPORTED_LOCATION "${MuPDF_LIBRARY}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${MuPDF_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${MuPDF_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_mupdf_link}")
endif()

mark_as_advanced(MuPDF_INCLUDE_DIR MuPDF_LIBRARY MuPDF_THIRD_LIBRARY)
