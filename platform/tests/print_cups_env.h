#pragma once
// A CUPS daemon of the test's own, on a socket in a temporary folder, with
// a queue through the PDF printer driver (cups-pdf). Clients of this
// process reach it through CUPS_SERVER, which must be set before the first
// print-system call. Where the daemon or the driver is missing, Reason()
// says why and the test skips.
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <string>

namespace print_test {

class CupsQueue {
public:
    static constexpr const char* kQueue = "QrxCupsPdf";

    CupsQueue() {
        const QString cupsd = Find("cupsd", {"/usr/sbin/cupsd"});
        const QString lpadmin = Find("lpadmin", {"/usr/sbin/lpadmin"});
        const QString ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
        if (cupsd.isEmpty() || lpadmin.isEmpty()) {
            Fail("cupsd is not installed");
            return;
        }
        if (!QFileInfo::exists("/usr/lib/cups/backend/cups-pdf") || !QFileInfo::exists(ppd)) {
            Fail("printer-driver-cups-pdf is not installed");
            return;
        }
        if (::geteuid() != 0) {
            Fail("the PDF driver's backend runs only under a daemon started as root");
            return;
        }
        if (!dir_.isValid()) {
            Fail("no temporary folder");
            return;
        }
        const QString d = dir_.path();
        for (const char* sub : {"spool", "cache", "state", "log"}) QDir(d).mkpath(sub);
        Write(d + "/cupsd.conf",
              "Listen " + d +
                  "/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                  "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        Write(d + "/cups-files.conf", "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                          "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool\nErrorLog " + d +
                                          "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                          "/log/page_log\n");
        daemon_ = std::make_unique<QProcess>();
        daemon_->start(cupsd, {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
        if (!daemon_->waitForStarted(5000)) {
            Fail("cupsd did not start");
            return;
        }
        const QString sock = d + "/cups.sock";
        for (int i = 0; i < 100 && !QFileInfo::exists(sock); ++i) QThread::msleep(50);
        if (!QFileInfo::exists(sock)) {
            Fail("cupsd made no socket");
            return;
        }
        ::setenv("CUPS_SERVER", sock.toLocal8Bit().constData(), 1);
        QProcess admin;
        admin.start(lpadmin, {"-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", ppd});
        if (!admin.waitForFinished(20000) || admin.exitCode() != 0) {
            Fail("lpadmin failed");
            return;
        }
        QProcess def;
        def.start(lpadmin, {"-d", kQueue});
        def.waitForFinished(20000);
        ready_ = true;
    }
    ~CupsQueue() {
        if (daemon_) {
            daemon_->terminate();
            daemon_->waitForFinished(5000);
        }
        ::unsetenv("CUPS_SERVER");
    }

    bool Ready() const { return ready_; }
    const std::string& Reason() const { return reason_; }

    // The driver's output of a job whose title begins with the text: it
    // lands in its user's PDF folder (the driver's own setting). Waits for
    // it; empty when none came. The file is the caller's to remove.
    static std::string WaitForOutput(const std::string& titlePrefix, int ms) {
        const passwd* pw = ::getpwuid(::geteuid());
        const QString folder = QString::fromLocal8Bit(pw ? pw->pw_dir : "/root") + "/PDF";
        for (int waited = 0; waited <= ms; waited += 100) {
            const QStringList found =
                QDir(folder).entryList({QString::fromStdString(titlePrefix) + "*.pdf"}, QDir::Files);
            if (!found.isEmpty()) {
                const QString path = folder + "/" + found.first();
                // Written once its size stays put.
                const qint64 size = QFileInfo(path).size();
                QThread::msleep(300);
                if (size > 0 && size == QFileInfo(path).size()) return path.toStdString();
            }
            QThread::msleep(100);
        }
        return {};
    }

private:
    static QString Find(const char* name, std::initializer_list<const char*> fallbacks) {
        QString p = QStandardPaths::findExecutable(name);
        if (!p.isEmpty()) return p;
        for (const char* f : fallbacks)
            if (QFileInfo(f).isExecutable()) return f;
        return {};
    }
    static void Write(const QString& path, const QString& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    }
    void Fail(const char* why) { reason_ = why; }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> daemon_;
    bool ready_ = false;
    std::string reason_;
};

}  // namespace print_test
