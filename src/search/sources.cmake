target_sources(kerto_core PRIVATE
  src/search/hash_table.cpp
  src/search/tt.cpp
)
