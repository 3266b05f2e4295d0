korvix2_test(exchange_tests SOURCES ExchangeTest.cpp CommandLinesTest.cpp LIBS korvix2_core korvix2_testserver LABELS integration)
korvix2_test(cli_query_tests SOURCES CliQueryTest.cpp LIBS korvix2_core korvix2_testserver nlohmann_json::nlohmann_json LABELS integration)
target_compile_definitions(cli_query_tests PRIVATE KORVIX2_CLI="$<TARGET_FILE:korvix2-cli>")
add_dependencies(cli_query_tests korvix2-cli)
korvix2_test(polling_tests SOURCES PollingEngineTest.cpp LIBS korvix2_core korvix2_testserver LABELS integration)
korvix2_test(polling_stress_tests SOURCES PollingStressTest.cpp LIBS korvix2_core korvix2_testserver LABELS "integration;concurrency")
korvix2_test(master_browser_tests SOURCES MasterBrowserTest.cpp
    LIBS korvix2_browser korvix2_testserver nlohmann_json::nlohmann_json LABELS "integration;concurrency")
target_compile_definitions(master_browser_tests PRIVATE KORVIX2_CLI="$<TARGET_FILE:korvix2-cli>")
add_dependencies(master_browser_tests korvix2-cli)
korvix2_test(history_recording_tests SOURCES HistoryRecordingTest.cpp
    LIBS korvix2_history_recorder korvix2_history korvix2_testserver LABELS integration)
