// Built into every program of a sanitizer build (the tests, the programs they start and the tools that run
// while building): the options the sanitizers start with, and the suppressions for the libraries that are
// not built with them. Options in the environment (ASAN_OPTIONS, TSAN_OPTIONS, ...) are read after these.

#define QUINTOR_SUPPRESSIONS(file) "suppressions=" QUINTOR_SANITIZER_DIR "/" file

extern "C" {

#if defined(__SANITIZE_ADDRESS__)
// A report ends the process with SIGABRT, as a crash would: the disc plug-in's checking child then dies
// the way it does on libdvdread's faults without the sanitizer, and its parent reports that. Allocation
// stacks are unwound in full, through the libraries built without frame pointers, so that the leak
// suppressions can name the library function that allocated. The leak checker does not follow the
// thread storage of loaded libraries on its own (intercept_tls_get_addr): with this C library its record of
// that storage can point anywhere once a library is unloaded, and its scan then crashed at exit. The
// storage is still found, through the C library's own tables.
const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:intercept_tls_get_addr="
           "0:" QUINTOR_SUPPRESSIONS("asan.supp");
}
const char* __lsan_default_options() {
    return "print_suppressions=0:" QUINTOR_SUPPRESSIONS("lsan.supp");
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:" QUINTOR_SUPPRESSIONS("ubsan.supp");
}
#endif

#if defined(__SANITIZE_THREAD__)
const char* __tsan_default_options() {
    return "second_deadlock_stack=1:ignore_noninstrumented_modules=1:" QUINTOR_SUPPRESSIONS("tsan.supp");
}
#endif
}
