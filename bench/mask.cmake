add_executable(mask_bench MaskBench.cpp)
target_link_libraries(mask_bench PRIVATE korvix2_options korvix2_mask benchmark::benchmark)
