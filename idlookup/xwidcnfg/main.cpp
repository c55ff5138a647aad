// xwidcnfg: chooses the database the ID lookup reads.
#include "platform/app.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    qrx::SetCommandLine(argc, argv);
    qrx::AppInit(argc, argv);
    return 0;
}
