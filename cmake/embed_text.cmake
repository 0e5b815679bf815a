# Writes a C++ source file that holds a text file's bytes, behind a function
# returning them as a std::string_view. Run as a script at build time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DHEADER=dir/header.h -DNAMESPACE=ns
#         -DFUNCTION=Name -P embed_text.cmake
# The bytes are written as numbers, so any text (quotes, backslashes, a
# raw-string delimiter) embeds unchanged.
foreach(var INPUT OUTPUT HEADER NAMESPACE FUNCTION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_text.cmake: ${var} is not set")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes to a line.
set(bytes "")
set(offset 0)
while(offset LESS digits)
    string(SUBSTRING "${hex}" ${offset} 32 chunk)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " chunk "${chunk}")
    string(STRIP "${chunk}" chunk)
    string(APPEND bytes "    ${chunk}\n")
    math(EXPR offset "${offset} + 32")
endwhile()
get_filename_component(name "${INPUT}" NAME)

file(WRITE "${OUTPUT}"
"// Generated at build time from ${name} by cmake/embed_text.cmake.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {

// The text and a NUL after it.
const unsigned char kBytes[${size} + 1] = {
${bytes}    0};

}  // namespace

std::string_view ${FUNCTION}() {
    return {reinterpret_cast<const char*>(kBytes), ${size}};
}

}  // namespace ${NAMESPACE}
")
