# Writes a GResource description of every file under DIST (compressed) and
# compiles it to C source at OUT. Run with cmake -P.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/kemra/app/ui\">\n")
foreach(f IN LISTS files)
  string(APPEND xml "    <file compressed=\"true\">${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${OUT}.xml "${xml}")
execute_process(
  COMMAND ${COMPILER} --generate-source --manual-register --c-name kemra_assets
          --sourcedir=${DIST} --target=${OUT} ${OUT}.xml
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed")
endif()
