// ThreadSanitizer's suppressions for the test binary, read by the sanitizer at start-up.
//
// GLib is not built with the sanitizer: its slice allocator hands blocks from one thread's
// magazine to another's without anything the sanitizer can see, so GDBus's own threads (the
// session bus' "gdbus" worker) look like racing on memory GLib itself manages. Reports with a GLib
// frame on either side are dropped; races between threads of our own code stay reported.

#if defined(__SANITIZE_THREAD__)
// Visible to the sanitizer's runtime, which looks the function up in the program.
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n";
}
#endif
