target_sources(kerto_core PRIVATE
)
