# Script mode: writes OUT, a C++ source holding every file of FILES as bytes, named by its
# file name, for the engine's built-in resources (menus, string table, icon, cursor).
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
foreach(f ${FILES})
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR bytes "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Split into lines of 64 bytes so that no line grows too long.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND body "    {\"${name}\", std::string_view(\n    \"${escaped}\", ${bytes})},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from resources/ by cmake/embed_resources.cmake; do not edit.\n"
  "#include \"shell/resources.h\"\n\nnamespace quenor {\n\n"
  "const TResourceFile kResourceFiles[] = {\n${body}};\n"
  "const size_t kResourceFileCount = sizeof kResourceFiles / sizeof kResourceFiles[0];\n\n"
  "}  // namespace quenor\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
