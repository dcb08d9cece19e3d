# The network: its file, the accumulators and the output layer, and the
# training data layout shared with the data generator and the trainer.
target_sources(kerto_core PRIVATE
  src/nnue/training_record.cpp
  src/nnue/network.cpp
  src/nnue/accumulator.cpp
  src/nnue/output_layer.cpp
  src/nnue/embedded_network.cpp
)
# The built-in network, assembled into the binary.
set(KERTO_NETWORK_FILE "${CMAKE_CURRENT_SOURCE_DIR}/data/kerto.nnue" CACHE FILEPATH "The network compiled into the engine")
if(EMSCRIPTEN)
  kerto_embed_bytes(src/nnue/embedded_network.cpp KERTO_NETWORK_BYTES "${KERTO_NETWORK_FILE}" kerto_network.inc)
else()
  set_source_files_properties(src/nnue/embedded_network.cpp PROPERTIES
    COMPILE_DEFINITIONS "KERTO_NETWORK_FILE=${KERTO_NETWORK_FILE}"
    OBJECT_DEPENDS "${KERTO_NETWORK_FILE}")
endif()
