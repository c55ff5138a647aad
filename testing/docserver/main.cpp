// The test document server as a program, for the run script and for trying
// the host by hand: docserver [--port N] [--samples DIR] [--save DIR]
// [--rate BYTES_PER_SECOND] (replies sent slowly, as over a slow line).
// The --save folder, where received packages go, is made when missing.
// Prints its address, then serves until it is interrupted. The sample seal
// users (doc_server.h) are known to it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/docserver/doc_server.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string samples, save;
    size_t rate = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--samples" && i + 1 < argc) {
            samples = argv[++i];
        } else if (a == "--save" && i + 1 < argc) {
            save = argv[++i];
        } else if (a == "--rate" && i + 1 < argc) {
            rate = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: docserver [--port N] [--samples DIR] [--save DIR] [--rate BYTES_PER_SECOND]\n");
            return 2;
        }
    }
    qrx::testing::DocServer server(samples);
    if (!save.empty()) {
        // Made when missing; a folder that cannot be made is said before
        // anything is served, so no post goes unkept.
        std::error_code ec;
        std::filesystem::create_directories(save, ec);
        if (!std::filesystem::is_directory(save, ec)) {
            std::fprintf(stderr, "docserver: cannot make the folder %s (--save)%s%s\n", save.c_str(), ec ? ": " : "",
                         ec ? ec.message().c_str() : "");
            return 1;
        }
        server.SetSaveFolder(save);
    }
    server.SetSendRate(rate);
    // The seal login of the samples has users to find.
    server.AddSampleSealUsers();
    // A sample that is refused is said here, with why: the client hears only a status.
    server.SetRefusalLog([](const std::string& line) {
        std::fprintf(stderr, "docserver: %s\n", line.c_str());
        std::fflush(stderr);
    });
    if (port < 0 || port > 65535 || !server.Start(uint16_t(port))) {
        std::fprintf(stderr, "docserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s/\n", server.BaseUrl().c_str());
    std::fflush(stdout);
    while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
