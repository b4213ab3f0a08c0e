// Settings of the sanitizers, compiled into every test program so that they
// hold however the tests are started (ctest, a debugger, by hand). Options
// given in the environment still win. The suppression files silence reports
// that come from inside system libraries, never from this project.

#ifndef VANTREL_LSAN_SUPPRESSIONS
#define VANTREL_LSAN_SUPPRESSIONS ""
#endif
#ifndef VANTREL_UBSAN_SUPPRESSIONS
#define VANTREL_UBSAN_SUPPRESSIONS ""
#endif
#ifndef VANTREL_TSAN_SUPPRESSIONS
#define VANTREL_TSAN_SUPPRESSIONS ""
#endif

extern "C" {
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "detect_leaks=1:strict_string_checks=1:abort_on_error=0";
}
__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "print_suppressions=0:suppressions=" VANTREL_LSAN_SUPPRESSIONS;
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:suppressions=" VANTREL_UBSAN_SUPPRESSIONS;
}
// A report fails the test program (exit status 66) but does not stop it, so
// that one run shows every report.
__attribute__((used, visibility("default"))) const char* __tsan_default_options() {
  return "halt_on_error=0:print_suppressions=0:suppressions=" VANTREL_TSAN_SUPPRESSIONS;
}
}
