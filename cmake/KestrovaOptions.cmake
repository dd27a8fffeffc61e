# Warnings and sanitizers are set per target through this interface target,
# never as global flags, so that third-party code is compiled as its authors
# intended.
add_library(kestrova_options INTERFACE)
target_compile_options(kestrova_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wformat=2)

if(KESTROVA_SANITIZE)
  target_compile_options(kestrova_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kestrova_options INTERFACE -fsanitize=address,undefined)
endif()

if(KESTROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with CXX=clang++")
  endif()
  if(KESTROVA_FUZZ_COVERAGE)
    # Source-based coverage of what a fuzzing campaign's corpus reaches; the
    # sanitizers stay out so the counts are the code's own.
    target_compile_options(kestrova_options INTERFACE
      -fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(kestrova_options INTERFACE -fprofile-instr-generate)
  else()
    target_compile_options(kestrova_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(kestrova_options INTERFACE -fsanitize=address,undefined)
  endif()
endif()
