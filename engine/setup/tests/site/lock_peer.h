/*
 * Starts a helper program as a child process and steers it through marker files in a shared
 * folder. A test waits for the child's ready file, makes its checks, writes the go file, then
 * waits for the exit, which also records the exit code. A child that has not ended by destruction
 * is killed after a last wait of about 5 seconds.
 */
#pragma once
// A second engine process holding a site for the tests (see testing/peers).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

// A second engine process holding the site (see testing/peers).
class LockPeer {
public:
    LockPeer(const std::string& mode, const std::string& folder, const std::string& root) : talk_(root + "/talk-" + mode) {
        std::filesystem::create_directories(talk_);
        pid_ = qrx::StartChild(qrx::ProgramFolderLinux() + "/site_lock_peer", {mode, folder, talk_}, "");
    }
    ~LockPeer() {
        if (pid_ > 0 && !Ended()) qrx::KillChild(pid_);
    }
    bool Ready() { return WaitFor("ready"); }
    void Go() { std::ofstream(talk_ + "/go").put('\n'); }
    bool Ended() {
        int code = 0;
        for (int i = 0; i < 500; ++i) {
            if (qrx::PollChild(pid_, &code) != 0) {
                exit_ = code;
                return true;
            }
            ::usleep(10000);
        }
        return false;
    }
    int ExitCode() const { return exit_; }
    bool Started() const { return pid_ > 0; }

private:
    bool WaitFor(const char* name) {
        for (int i = 0; i < 1000; ++i) {
            if (std::filesystem::exists(talk_ + "/" + name)) return true;
            int code = 0;
            // A child that ends before writing the file gives false here, without using up the
            // 1000 polls of 10 ms.
            if (qrx::PollChild(pid_, &code) != 0) return false;
            ::usleep(10000);
        }
        return false;
    }
    std::string talk_;
    int pid_ = -1;
    int exit_ = -1;
};

