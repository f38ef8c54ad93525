# The fuzz build: every library compiled with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage hooks; the targets in fuzz/ link libFuzzer's driver.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LUMORA_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

# Undefined behaviour stops the run like a crash, so libFuzzer keeps the input;
# the library's checked mode catches indexing past a container's end that stays
# inside its allocation, where AddressSanitizer cannot see it.
add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
