korvix2_fuzz_target(fuzz_codcfg CodcfgFuzz.cpp LIBS korvix2_core)
