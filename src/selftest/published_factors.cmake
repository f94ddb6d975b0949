# Writes the table of published factors (published_factors.h) as C++ source from the
# repository's list: cmake -DCSV=known_factors.csv -DOUTPUT=table.cpp -P published_factors.cmake
# Each row is form,exponent,m,k,q,bits,stage_supported,source; the source names where
# the factor is published and becomes the comment above its entry.
file(STRINGS "${CSV}" lines)
list(POP_FRONT lines header)
if(NOT header MATCHES "^form,exponent,m,k,q,bits,stage_supported,source$")
  message(FATAL_ERROR "${CSV}: unexpected header \"${header}\"")
endif()

set(rows "")
set(last_source "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^(MM|F),([0-9]+),([0-9]*),([0-9]+),([0-9]+),([0-9]+),(yes|no),\"?([^\"]*)\"?$")
    message(FATAL_ERROR "${CSV}: cannot read \"${line}\"")
  endif()
  set(form "${CMAKE_MATCH_1}")
  set(exponent "${CMAKE_MATCH_2}")
  set(m "${CMAKE_MATCH_3}")
  set(k "${CMAKE_MATCH_4}")
  set(q "${CMAKE_MATCH_5}")
  set(bits "${CMAKE_MATCH_6}")
  set(source "${CMAKE_MATCH_8}")
  if(form STREQUAL "F")
    set(is_fermat 1)
  else()
    set(is_fermat 0)
    set(m -1)
  endif()
  if(NOT source STREQUAL last_source)
    string(APPEND rows "    // ${source}\n")
    set(last_source "${source}")
  endif()
  string(APPEND rows "    {${is_fermat}, ${exponent}, ${m}, ${k}ull, \"${q}\", ${bits}},\n")
endforeach()

file(WRITE "${OUTPUT}.new"
"// Generated from tests/data/known_factors.csv by src/selftest/published_factors.cmake.
#include \"selftest/published_factors.h\"

namespace {

const published_factor table[] = {
${rows}};

}  // namespace

std::span<const published_factor> published_factors() { return table; }
")
# Rewritten only when it changes, so that a touched list rebuilds nothing more.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
