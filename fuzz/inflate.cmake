mvt_add_fuzzer(inflate SOURCES ${CMAKE_SOURCE_DIR}/engine/formats/archive/inflate.cpp ${CMAKE_SOURCE_DIR}/engine/interface/engine_errors.cpp LIBS PkgConfig::DLIB)
