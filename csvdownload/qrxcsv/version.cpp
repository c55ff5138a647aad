// Version text compiled into the library.
extern "C" __attribute__((visibility("default"))) const char* QrxcsvVersion() { return "1.0.0"; }
