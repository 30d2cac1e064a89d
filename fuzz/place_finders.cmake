# The whole engine: compiled into the fuzzer in the fuzz build, linked as its
# core elsewhere.
if(MVT_FUZZ)
  mvt_glob_sources(place_finders_sources engine)
  list(FILTER place_finders_sources EXCLUDE REGEX "/engine/demo/")
  mvt_add_fuzzer(place_finders SOURCES ${place_finders_sources}
                 LIBS mvt_foundation PkgConfig::DLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(place_finders_fuzzer PRIVATE MVT_ENGINE_VARIANT="fuzz")
else()
  mvt_add_fuzzer(place_finders LIBS mvt_engine_core)
endif()
