# Turns a file into a C++ source that defines `std::string_view NAME` with its bytes, so data
# files (translation tables, the web interface) ship inside the executable.
set(TIRAVELON_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(tiravelon_embed target input symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${TIRAVELON_EMBED_SCRIPT}
    DEPENDS ${input} ${TIRAVELON_EMBED_SCRIPT}
    COMMENT "Embedding ${input}")
  target_sources(${target} PRIVATE ${out})
endfunction()
