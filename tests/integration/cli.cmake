korvix2_test(cli_tests SOURCES CliServersTest.cpp LIBS korvix2_core nlohmann_json::nlohmann_json LABELS integration)
target_include_directories(cli_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_compile_definitions(cli_tests PRIVATE KORVIX2_CLI="$<TARGET_FILE:korvix2-cli>")
add_dependencies(cli_tests korvix2-cli)
