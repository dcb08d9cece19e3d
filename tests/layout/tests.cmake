# Includes run one way (tools/build/check_includes.sh over src), and the check
# itself finds each kind of fault in a small tree made for it.
add_test(NAME include_order
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/build/check_includes.sh ${CMAKE_CURRENT_SOURCE_DIR}/src)
add_test(NAME include_order_finds_faults
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/build/check_includes.sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/bad_tree)
set_tests_properties(include_order include_order_finds_faults PROPERTIES LABELS layout)
# The exit status is 1 here; the exact report is what passes.
set_tests_properties(include_order_finds_faults PROPERTIES PASS_REGULAR_EXPRESSION
  "^control/commands.cpp: folder control has no floor
report/output.h:2: leaf includes search/search.h
search/classic/root.cpp:3: includes search/modern/context.h from the other style's folder
search/results.cpp:2: includes search/classic/tt.h, a style's file, from what both styles share
search/root.cpp:2: includes engine/game.h from floor 5 on floor 3
xboard/commands.cpp:2: includes uci/uci.h from floor 6 on floor 6
6 includes against the order
$")

# Every path the READMEs name exists (tools, tests, sources, data, the
# build's programs), and the check finds each kind of fault in a small tree.
add_test(NAME readme_paths COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/readme_paths.sh ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME readme_paths_finds_faults
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/readme_paths.sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/bad_readme
          README.md tools/measure/README.md)
set_tests_properties(readme_paths readme_paths_finds_faults PROPERTIES LABELS layout)
set_tests_properties(readme_paths_finds_faults PROPERTIES PASS_REGULAR_EXPRESSION
  "^README.md: tools/gone.sh does not exist
README.md: build/kerto-gone is no program of the build
tools/measure/README.md: tools/measure/gone.py does not exist
3 paths the READMEs name are missing
$")

# The README's set-up commands on a simulated fresh machine (no sudo, no
# package lists, every package missing), as root and through sudo; and the
# check finds the faults of commands that call sudo and never fetch the lists.
add_test(NAME readme_setup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/readme_setup_test.sh ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME readme_setup_finds_faults
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/readme_setup_test.sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout/bad_setup)
set_tests_properties(readme_setup readme_setup_finds_faults PROPERTIES LABELS layout)
set_tests_properties(readme_setup_finds_faults PROPERTIES PASS_REGULAR_EXPRESSION
  "sh, uid 0, fresh machine, p=.*: the package lists are not fetched, then the packages installed:
.*20 faults in the README's set-up commands
$")
