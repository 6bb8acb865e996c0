# Script mode: writes OUT, a C++ source holding the files listed in MANIFEST
# (pairs of lines: name below the resource folder, path of the file).
file(STRINGS ${MANIFEST} lines)
list(LENGTH lines count)
set(arrays "")
set(entries "")
set(index 0)
set(i 0)
while(i LESS count)
  list(GET lines ${i} rel)
  math(EXPR j "${i} + 1")
  list(GET lines ${j} path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char r${index}[] = {${bytes}0};\n")
  string(APPEND entries "        {\"${rel}\", std::string(reinterpret_cast<const char*>(r${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
  math(EXPR i "${i} + 2")
endwhile()
file(WRITE ${OUT}.tmp "// Generated from resources/ by the build; do not edit.
#include \"platform/resources.h\"

namespace {
${arrays}} // namespace

void RegisterOwnResources(HINSTANCE instance) {
    plat::AddResourceFiles(instance, {
${entries}    });
}
")
file(RENAME ${OUT}.tmp ${OUT})
