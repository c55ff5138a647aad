// Runs one program for a benchmark and reports the program's own peak
// memory. A child started straight from the benchmark would not do: the
// kernel keeps the peak of the memory a process leaves at exec, and a
// child of posix_spawn leaves the benchmark's own (it shares it until
// exec), so the figure would never fall below the benchmark's size. This
// process is small, and so is the copy of it that becomes the program, as
// with `time`.
//
//   bench_exec FD PROGRAM [ARG...]
//
// Writes "STATUS PEAK_KB SECONDS\n" to descriptor FD: the wait status of the
// program (127 when it could not be started), its peak resident memory and
// its run time. Exits 0 when the report was written.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_exec FD PROGRAM [ARG...]\n");
        return 2;
    }
    const int report = atoi(argv[1]);
    if (report < 3 || fcntl(report, F_SETFD, FD_CLOEXEC) != 0) return 2;
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage use;
    pid_t got;
    while ((got = wait4(pid, &status, 0, &use)) < 0 && errno == EINTR) {
    }
    if (got != pid) return 2;
    const double seconds = Now() - t0;
    char line[96];
    const int n = snprintf(line, sizeof line, "%d %ld %.6f\n", status, use.ru_maxrss, seconds);
    return write(report, line, (size_t)n) == n ? 0 : 2;
}
