# kerto_embed_bytes(SOURCE DEFINE INPUT NAME): SOURCE is compiled with DEFINE
# naming generated/NAME, the bytes of INPUT as an initialiser list, written
# at build time by embed_bytes.cmake (emscripten's assembler has no .incbin).
# The target kerto-embedded-data writes them all.
function(kerto_embed_bytes source define input name)
  set(output ${CMAKE_BINARY_DIR}/generated/${name})
  set(script ${CMAKE_SOURCE_DIR}/tools/wasm/embed_bytes.cmake)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Writing ${name} from ${input}")
  set_property(GLOBAL APPEND PROPERTY KERTO_EMBEDDED_OUTPUTS ${output})
  set_source_files_properties(${source} PROPERTIES
    COMPILE_DEFINITIONS "${define}=\"${output}\""
    OBJECT_DEPENDS ${output})
endfunction()
