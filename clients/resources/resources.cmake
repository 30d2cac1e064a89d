# Writes the program's pictures and texts into a generated source: one byte
# array per line of resources.txt, found by its resource number. The folder
# is the caller's resources folder unless a second argument names another.
function(mvt_client_resources out)
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}/resources")
  if(ARGC GREATER 1)
    set(folder "${ARGV1}")
  endif()
  file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${folder}")
  file(STRINGS "${folder}/resources.txt" lines REGEX "^[0-9]+ ")
  set(arrays "")
  set(table "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/resources.txt")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9]+) (.+)$" _ "${line}")
    set(id "${CMAKE_MATCH_1}")
    set(file "${folder}/${CMAKE_MATCH_2}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" hex HEX)
    file(SIZE "${file}" size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "        const unsigned char resource_${id}[] = {${bytes}};\n")
    string(APPEND table "        {${id}, resource_${id}, ${size}},\n")
  endforeach()
  file(WRITE "${out}.new"
"// Generated from ${shown} by resources.cmake: do not edit.
#include \"clients/common/program_resources.h\"

namespace morvantel
{
    namespace
    {
${arrays}    }

    const std::vector<program_resource>& program_resources()
    {
        static const std::vector<program_resource> table = {
${table}        };
        return table;
    }
}
")
  file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
endfunction()
