# The whole engine, as for the archive road: compiled into the fuzzer in the
# fuzz build, linked as its core elsewhere.
if(MVT_FUZZ)
  mvt_glob_sources(pdf_road_sources engine)
  list(FILTER pdf_road_sources EXCLUDE REGEX "/engine/demo/")
  mvt_add_fuzzer(pdf_road SOURCES ${pdf_road_sources}
                 LIBS mvt_foundation PkgConfig::DLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(pdf_road_fuzzer PRIVATE MVT_ENGINE_VARIANT="fuzz")
else()
  mvt_add_fuzzer(pdf_road LIBS mvt_engine_core)
endif()
