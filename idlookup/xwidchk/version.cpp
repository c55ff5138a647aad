// Version text compiled into the library.
extern "C" __attribute__((visibility("default"))) const char* XwidchkVersion() { return "1.0.0"; }
