mvt_add_fuzzer(tar SOURCES ${CMAKE_SOURCE_DIR}/engine/formats/archive/tar.cpp ${CMAKE_SOURCE_DIR}/engine/formats/archive/archive_entry.cpp LIBS PkgConfig::DLIB)
