kerto_tool(kerto-perft tools/measure/perft.cpp)
