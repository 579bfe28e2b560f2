# The sanitizer runtime options for the sanitizer build (build-asan/): the first report
# stops the program with a stack, leaks are checked at exit, and the suppressions of
# this folder apply. Sourced by scripts/test.sh and scripts/soak.sh.
#
# verify_asan_link_order=0: umockdev-wrapper preloads umockdev's library ahead of the
# ASan runtime (libusb_umockdev_tests); ASan still intercepts what reaches libc.
sanitizers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0:suppressions=$sanitizers_dir/asan.supp"
export LSAN_OPTIONS="suppressions=$sanitizers_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizers_dir/ubsan.supp"
unset sanitizers_dir
