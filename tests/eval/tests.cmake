# Tests of this area are registered here with kerto_add_test.
kerto_add_test(hash_table_test SOURCES tests/eval/hash_table_test.cpp LABELS eval)
kerto_add_test(eval_tables_test SOURCES tests/eval/tables_test.cpp LABELS eval)
kerto_add_test(evaluate_test SOURCES tests/eval/evaluate_test.cpp LABELS eval)
