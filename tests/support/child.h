#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test process itself (a
// file size limit, dropped capabilities, an exit without clean-up). The child reports back what
// went wrong as text; an empty report means all its checks held.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace mewo::testing {

struct ChildResult {
    int status = 0;
    std::string report;
};

// The child runs body and ends with _exit, so nothing it leaves open is closed or flushed.
inline ChildResult inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, "pipe failed"};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report = body();
        if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult r;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

// Collects failed checks inside a child process.
struct Checks {
    std::string failures;
    void operator()(bool ok, const std::string& what) {
        if (!ok) failures += what + "; ";
    }
};

}  // namespace mewo::testing
