# Shared build helpers.

# mvt_glob_sources(VAR DIR...) collects the .cpp and .c files below each DIR,
# leaving out main.cpp files (they belong to executables).
function(mvt_glob_sources var)
  set(out)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c")
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    list(APPEND out ${found})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# mvt_static_library(NAME DIRS dir... [EXCLUDE regex...] [LIBS lib...])
# A static library of every source below the folders; when the folders hold
# no source yet, an interface library that only passes its LIBS on.
function(mvt_static_library name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;LIBS" ${ARGN})
  mvt_glob_sources(srcs ${A_DIRS})
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()
