# The test server against raw loopback sockets: in-process farms and the program.
korvix2_test(testserver_tests
    SOURCES TestServerRepliesTest.cpp TestServerKnobsTest.cpp TestServerProgramTest.cpp
    LIBS korvix2_testserver
    LABELS integration concurrency)
target_compile_definitions(testserver_tests PRIVATE KORVIX2_TESTSERVER_EXE="$<TARGET_FILE:korvix2-testserver>")
add_dependencies(testserver_tests korvix2-testserver)
