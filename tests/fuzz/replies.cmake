korvix2_fuzz_target(fuzz_status_reply StatusReplyFuzz.cpp LIBS korvix2_core SEEDS ioq3)
korvix2_fuzz_target(fuzz_rcon_status RconStatusFuzz.cpp LIBS korvix2_core SEEDS ioq3)
korvix2_fuzz_target(fuzz_dir_listing DirListingFuzz.cpp LIBS korvix2_core SEEDS ioq3)
korvix2_fuzz_target(fuzz_varget VarGetFuzz.cpp LIBS korvix2_core SEEDS ioq3)
