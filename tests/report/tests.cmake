# Tests of this area are registered here with kerto_add_test.
