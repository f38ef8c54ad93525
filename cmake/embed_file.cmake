# Writes a C++ source that holds the bytes of one file as a std::string_view:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DSYMBOL=kName -P embed_file.cmake
# The view lives in namespace lumora::generated; the bytes are not terminated.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated at build time from ${INPUT}; edit that file instead.
#include <string_view>

namespace lumora::generated {
namespace {
const unsigned char kBytes[] = {
  ${bytes}0};
}  // namespace
extern const std::string_view ${SYMBOL};
const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(kBytes), ${size});
}  // namespace lumora::generated
")
