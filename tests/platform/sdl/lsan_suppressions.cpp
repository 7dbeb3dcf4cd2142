// Leak-checker suppressions of this test program: fontconfig keeps its parsed configuration
// for the life of the process without a pointer the checker can see.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
