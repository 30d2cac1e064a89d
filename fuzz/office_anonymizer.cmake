# The Office anonymizer through the whole engine: compiled into the fuzzer in
# the fuzz build, linked as its core elsewhere.
if(MVT_FUZZ)
  mvt_glob_sources(office_anonymizer_sources engine)
  list(FILTER office_anonymizer_sources EXCLUDE REGEX "/engine/demo/")
  mvt_add_fuzzer(office_anonymizer SOURCES ${office_anonymizer_sources}
                 LIBS mvt_foundation PkgConfig::DLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(office_anonymizer_fuzzer PRIVATE MVT_ENGINE_VARIANT="fuzz")
else()
  mvt_add_fuzzer(office_anonymizer LIBS mvt_engine_core)
endif()
