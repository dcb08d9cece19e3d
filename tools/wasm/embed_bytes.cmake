# Writes a binary file's bytes as a C initialiser list, for builds whose
# assembler has no .incbin (emscripten): cmake -DINPUT=FILE -DOUTPUT=FILE.inc
# -P embed_bytes.cmake. The list is included between the braces of an array.
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "embed_bytes.cmake: INPUT and OUTPUT must be set")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
# Thirty-two bytes a line; every byte gets a trailing comma, which C allows.
string(REPEAT "[0-9a-f]" 64 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
math(EXPR count "${digits} / 2")
file(WRITE "${OUTPUT}.tmp" "// ${count} bytes of ${INPUT}, written by tools/wasm/embed_bytes.cmake\n${bytes}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
