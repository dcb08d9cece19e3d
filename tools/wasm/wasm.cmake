# The browser build, included by CMakeLists.txt under emscripten's toolchain
# (emcmake cmake --preset wasm). It builds the engine core twice:
# - kerto_core, cooperative: one thread, the search yielding to the worker
#   through Asyncify; the engine kerto.js + kerto.wasm;
# - kerto_core_threads, with emscripten's pthreads for cross-origin
#   isolated pages: kerto-threads.js + .wasm + .worker.js;
# and kerto-wasm-check, which node runs to compare the SIMD128 output layer
# with the scalar one. web/engine/kerto-worker.js loads either engine.

# SIMD128 everywhere: the output layer's vector path, and the compiler
# vectorises the accumulator updates. Browsers without it cannot load the
# engine, and the page says so.
target_compile_options(kerto_options INTERFACE -msimd128)
target_link_options(kerto_options INTERFACE -msimd128)
target_compile_definitions(kerto_options INTERFACE KERTO_NO_SYZYGY_OPTIONS)

get_target_property(kerto_core_sources kerto_core SOURCES)
target_compile_definitions(kerto_core PUBLIC KERTO_COOPERATIVE)

add_library(kerto_core_threads STATIC ${kerto_core_sources})
target_include_directories(kerto_core_threads PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(kerto_core_threads PUBLIC kerto_options)
target_compile_options(kerto_core_threads PUBLIC -pthread)
target_link_options(kerto_core_threads PUBLIC -pthread)

get_property(kerto_embedded_outputs GLOBAL PROPERTY KERTO_EMBEDDED_OUTPUTS)
add_custom_target(kerto-embedded-data DEPENDS ${kerto_embedded_outputs})
add_dependencies(kerto_core kerto-embedded-data)
add_dependencies(kerto_core_threads kerto-embedded-data)

# emscripten's linker runs node scripts that need acorn: Debian's node
# package finds it in /usr/share/nodejs, a node from elsewhere only through
# NODE_PATH.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# Both engines: a factory function (MODULARIZE) for a worker or node, the
# memory growing as Hash asks, up to 2 GB.
set(KERTO_WASM_HOST_LIBRARY ${CMAKE_CURRENT_SOURCE_DIR}/src/entry/wasm_host_library.js)
set(kerto_wasm_link_options
  -sMODULARIZE=1
  -sENVIRONMENT=web,worker,node
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sMAXIMUM_MEMORY=2GB
  -sTOTAL_STACK=8MB
  "-sEXPORTED_FUNCTIONS=[_kerto_start,_kerto_line,_kerto_bench,_kerto_thread_limit]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall]"
  --js-library ${KERTO_WASM_HOST_LIBRARY})

add_executable(kerto-web src/entry/wasm_host.cpp)
target_link_libraries(kerto-web PRIVATE kerto_core)
set_target_properties(kerto-web PROPERTIES OUTPUT_NAME kerto SUFFIX .js LINK_DEPENDS ${KERTO_WASM_HOST_LIBRARY})
# The search unwinds at kerto_host_pause and only there. The Asyncify stack
# holds the locals of every frame of the deepest search.
target_link_options(kerto-web PRIVATE ${kerto_wasm_link_options}
  -sEXPORT_NAME=KertoEngine
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=[kerto_host_pause]"
  -sASYNCIFY_STACK_SIZE=262144)

add_executable(kerto-web-threads src/entry/wasm_host.cpp)
target_link_libraries(kerto-web-threads PRIVATE kerto_core_threads)
set_target_properties(kerto-web-threads PROPERTIES OUTPUT_NAME kerto-threads SUFFIX .js
  LINK_DEPENDS ${KERTO_WASM_HOST_LIBRARY})
# One worker of the pool for each search thread, made at start-up: the
# worker script sets kertoThreadPool to the browser's cores. A memory that
# grows costs only the JavaScript side (its views of the memory are checked
# at each access), which here passes a line now and then.
target_link_options(kerto-web-threads PRIVATE ${kerto_wasm_link_options}
  -Wno-pthreads-mem-growth
  -sEXPORT_NAME=KertoEngineThreads
  -sPTHREAD_POOL_SIZE=Module.kertoThreadPool
  -sDEFAULT_PTHREAD_STACK_SIZE=4MB)

add_executable(kerto-wasm-check tools/wasm/simd_check.cpp)
target_link_libraries(kerto-wasm-check PRIVATE kerto_core)
set_target_properties(kerto-wasm-check PROPERTIES SUFFIX .js)
target_link_options(kerto-wasm-check PRIVATE -sENVIRONMENT=node)
