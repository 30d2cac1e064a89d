mvt_add_fuzzer(proxy_address SOURCES ${CMAKE_SOURCE_DIR}/service/outbound/proxy_selection.cpp
  ${CMAKE_SOURCE_DIR}/service/core/proxy_password_text.cpp LIBS mvt_platform)
