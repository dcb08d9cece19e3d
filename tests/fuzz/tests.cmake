# Every stored fuzz input (the seeds and the regression cases of
# tests/fuzz/seeds and tests/fuzz/regressions) through the fuzz targets'
# own functions, without libFuzzer, in every build.
kerto_add_test(fuzz_regression_test SOURCES tests/fuzz/regression_test.cpp ${KERTO_FUZZ_SOURCES} LABELS threaded)
