# Sourced where the sanitizer build's programs run in CI (the unit tests, the fuzz targets): any
# finding ends the program with a report, leaks and uses of a returned function's stack included.
export ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
