# Every public header compiled alone in strict C99: one generated C file
# per header, which includes it twice (the second time its guard must
# hide it) and nothing else. An object library, so the normal build, and
# with it CI, fails when a header needs another to be included first, or
# uses anything that is not plain C.
file(GLOB_RECURSE VCAL_PUBLIC_HEADERS CONFIGURE_DEPENDS
     RELATIVE "${CMAKE_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}/include/*.h")
set(VCAL_HEADER_UNITS "")
foreach(header ${VCAL_PUBLIC_HEADERS})
  string(MAKE_C_IDENTIFIER "${header}" unit)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/header_alone/${unit}.c")
  # Written only when the text changes, so a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT "${source}" CONTENT
"/* Generated from tests/c/headers.cmake: ${header} on its own. */
#include \"${header}\"
#include \"${header}\"
typedef int ${unit}_compiles_alone;
" @ONLY)
  list(APPEND VCAL_HEADER_UNITS "${source}")
endforeach()
add_library(c_headers_alone OBJECT ${VCAL_HEADER_UNITS})
target_include_directories(c_headers_alone PRIVATE "${CMAKE_SOURCE_DIR}/include")
set_target_properties(c_headers_alone PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(c_headers_alone PRIVATE -Wall -Wextra -pedantic -Werror)
