# Included before any target when COMANDERA_FUZZ is on, so every library a harness links
# (the escpos decoder, the back-office pieces) carries libFuzzer's coverage and the sanitizers.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "COMANDERA_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g -O1)
add_link_options(-fsanitize=address,undefined)
