korvix2_fuzz_target(fuzz_mask MaskFuzz.cpp LIBS korvix2_mask)
