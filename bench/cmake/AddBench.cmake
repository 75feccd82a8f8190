# For building the benchmarks while the top-level CMakeLists has no QUORVEL_BENCH option:
# scripts/bench.sh passes this file as CMAKE_PROJECT_Quorvel_INCLUDE, which runs it at the end of
# the top-level project() call. The program's targets are defined later in the same run; bench/
# only names them.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_BINARY_DIR}/bench)
