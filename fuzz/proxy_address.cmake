mvt_add_fuzzer(proxy_address SOURCES ${CMAKE_SOURCE_DIR}/service/outbound/proxy_selection.cpp LIBS mvt_platform)
