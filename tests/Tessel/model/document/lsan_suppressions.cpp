// The font lookup's library keeps its configuration until the process ends;
// the leak checker is told not to count it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
