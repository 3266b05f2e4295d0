# Generates its stores when run, never as part of the tests.
add_executable(history_bench HistoryBench.cpp)
target_link_libraries(history_bench PRIVATE korvix2_options korvix2_history benchmark::benchmark)
add_executable(history_recorder_bench HistoryRecorderBench.cpp)
target_link_libraries(history_recorder_bench PRIVATE korvix2_options korvix2_history_recorder korvix2_history)
