# Script mode: INPUT, OUTPUT and SYMBOL are given on the command line.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" body "${body}")
file(WRITE ${OUTPUT}.tmp
  "#include <string_view>\n"
  "namespace tiravelon::embedded {\n"
  "static const char DATA[] = {\n${body}0};\n"
  "extern const std::string_view ${SYMBOL}(DATA, ${size});\n"
  "}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
