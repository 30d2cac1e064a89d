mvt_add_fuzzer(json LIBS mvt_foundation)
