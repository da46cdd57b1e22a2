// Never builds: a source that links the pane, as ui/ does, cannot reach
// MuPDF's headers (the fence in viewer/CMakeLists.txt). The test
// viewer_mupdf_fenced builds it and expects the fence's error.

#include <mupdf/fitz.h>
