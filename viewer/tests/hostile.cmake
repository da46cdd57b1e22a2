# Documents made to take the viewer down, mutated copies of good ones and long
# loops of navigation: none of them may crash, hang or leak.
add_library(viewer_hostile_fixtures STATIC hostile_fixtures.cpp hostile_fixtures.h)
target_include_directories(viewer_hostile_fixtures PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(viewer_hostile_fixtures
  PUBLIC viewer_test_fixtures Qt6::Gui
  PRIVATE MuPDF::MuPDF)

lexaria_add_test(tst_hostile_documents GUI
  SOURCES tst_hostile_documents.cpp
  LIBRARIES viewer viewer_engine viewer_hostile_fixtures)

# Mutated copies of the sample course's documents. The generator is defined
# after this folder; generator expressions and dependencies resolve later.
lexaria_add_test(tst_hostile_mutations
  SOURCES tst_hostile_mutations.cpp
  LIBRARIES viewer viewer_engine viewer_test_fixtures)
add_dependencies(tst_hostile_mutations make-sample-course)
target_compile_definitions(tst_hostile_mutations PRIVATE
  LEXARIA_MAKE_SAMPLE_COURSE="$<TARGET_FILE:make-sample-course>")

# The leak checker's loop: run under the asan preset, it reports at exit.
lexaria_add_test(tst_navigation_loop GUI
  SOURCES tst_navigation_loop.cpp
  LIBRARIES viewer viewer_hostile_fixtures)

# Not a test: `make hostile` runs it over the real broken and stress PDFs.
qt_add_executable(hostile-corpus hostile_corpus.cpp)
target_link_libraries(hostile-corpus PRIVATE viewer viewer_engine viewer_hostile_fixtures Qt6::Test)
