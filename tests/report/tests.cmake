# Tests of this area are registered here with kerto_add_test.
kerto_add_test(report_test
  SOURCES tests/report/format_pv_test.cpp tests/report/thinking_test.cpp tests/report/game_log_test.cpp
          tests/report/wdl_model_test.cpp
  LABELS report)
