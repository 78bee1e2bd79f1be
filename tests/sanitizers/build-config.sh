# Sourced by scripts/check-sanitizers.sh and scripts/run-fuzzers.sh: how the sanitizer build
# folders are configured, and the runtime options their programs run with.

clang_cc=clang-22
clang_cxx=clang++-22
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
config_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The VST3 links with --no-undefined and is loaded by the host tests, so the sanitizer runtime is
# the shared one (one copy for the test program and the bundle it loads), found through an rpath.
sanitizer_runtime_dir="$(dirname "$($clang_cxx -print-file-name=libclang_rt.asan-x86_64.so)")"

# Optimised with debug information: sanitizers are meant to run on optimised code, the runs are
# several times faster, and the programs behave as the shipped ones do (a JUCE debug build adds
# its version banner and assertion messages to every program's output).
build_type=RelWithDebInfo

# sanitizer_cmake_args NAME COMPILE_FLAGS LINK_FLAGS [CMAKE_ARG...]: sets the array NAME to the
# arguments of a sanitizer build folder: clang at build_type, the flags on every compile and
# every link, then the folder's own cmake arguments.
sanitizer_cmake_args() {
  local -n args="$1"
  local compile_flags="$2" link_flags="$3"
  shift 3
  args=(
    --cmake-arg -DCMAKE_BUILD_TYPE=$build_type
    --cmake-arg -DCMAKE_C_COMPILER=$clang_cc
    --cmake-arg -DCMAKE_CXX_COMPILER=$clang_cxx
    --cmake-arg "-DCMAKE_C_FLAGS=$compile_flags"
    --cmake-arg "-DCMAKE_CXX_FLAGS=$compile_flags"
    --cmake-arg "-DCMAKE_EXE_LINKER_FLAGS=$link_flags"
    --cmake-arg "-DCMAKE_SHARED_LINKER_FLAGS=$link_flags"
    --cmake-arg "-DCMAKE_MODULE_LINKER_FLAGS=$link_flags"
  )
  local arg
  for arg in "$@"; do
    args+=(--cmake-arg "$arg")
  done
}

# ASan + UBSan for the whole test suite. The same folder builds the fuzz targets: coverage
# instrumentation everywhere saves a second compile of JUCE.
asan_dir=build-asan
asan_compile_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$config_dir/coverage-ignore.txt -fsanitize-ignorelist=$config_dir/ubsan-ignore.txt"
asan_link_flags="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$sanitizer_runtime_dir"
sanitizer_cmake_args asan_cmake_args "$asan_compile_flags" "$asan_link_flags" -DVEXATONE_BUILD_BENCH=OFF -DVEXATONE_BUILD_FUZZERS=ON

# ThreadSanitizer for the stress test only.
tsan_dir=build-tsan
tsan_compile_flags="-fsanitize=thread -fno-omit-frame-pointer"
tsan_link_flags="-fsanitize=thread -shared-libsan -Wl,-rpath,$sanitizer_runtime_dir"
sanitizer_cmake_args tsan_cmake_args "$tsan_compile_flags" "$tsan_link_flags" -DVEXATONE_BUILD_TOOLS=OFF -DVEXATONE_BUILD_BENCH=OFF

export ASAN_OPTIONS="external_symbolizer_path=$symbolizer:halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$config_dir/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="external_symbolizer_path=$symbolizer:halt_on_error=1:print_stacktrace=1:report_error_type=1"
export TSAN_OPTIONS="external_symbolizer_path=$symbolizer:halt_on_error=1:second_deadlock_stack=1"

# scripts/build.sh configures a folder only once; a changed configuration starts it afresh.
configure_if_changed() {
  local dir="$1"; shift
  local stamp="$dir/.vexatone-sanitizer-config"
  local wanted="$*"
  if [ -f "$dir/build.ninja" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    echo "configuration of $dir changed: configuring it again"
    rm -f "$dir/build.ninja" "$dir/CMakeCache.txt"
  fi
  mkdir -p "$dir"
  printf '%s' "$wanted" > "$stamp"
}
