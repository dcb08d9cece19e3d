# The program entry: start-up order, arguments and the input loop, which
# picks the protocol front end.
target_sources(kerto_core PRIVATE
  src/entry/entry.cpp
  src/entry/input.cpp
  src/entry/setoption_arguments.cpp
  src/entry/bench_arguments.cpp
  src/entry/genfens_arguments.cpp
)
