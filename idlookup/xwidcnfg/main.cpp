// xwidcnfg: chooses the database the ID lookup reads.
#include <QApplication>

#include "platform/process.h"

int main(int argc, char** argv) {
    qrx::SetCommandLine(argc, argv);
    QApplication app(argc, argv);
    return 0;
}
