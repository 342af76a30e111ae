/*
 * Starts programs as child processes, gathers what they print, and prepares and cleans up the
 * directories they work on. A run goes from runToEnd or a Child through spawn, which joins the
 * child's output and error into one pipe; readUntil collects that pipe and reap turns it into a
 * Finished with the wait status. A child is reaped once, by kill, wait or the destructor, and a
 * pid of -1 marks that this has happened. The remaining functions produce or inspect store files
 * and log lines for the tests.
 */
#include "support.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/store/store.h"

extern char** environ;

namespace mewo::reliability {

// mkdtemp replaces the X's in place, so it needs a writable string, and creates the directory with
// access for the owner only.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "mewo-rel-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

// A test may have taken permissions away, so they are given back before removal.
TempDir::~TempDir() {
    std::error_code ec;
    ::chmod(path.c_str(), 0700);
    // The iterator enters a directory only when it moves on, so the chmod in the loop body opens
    // each one before its contents are listed.
    for (const auto& e : fs::recursive_directory_iterator(path, ec))
        if (e.is_directory(ec)) ::chmod(e.path().c_str(), 0700);
    fs::remove_all(path, ec);
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so a child started next sees the
// whole file.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

bool Finished::exited(int code) const {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// On Linux a raw status of 256 gives "exit 1" and a raw status of 9 gives "signal 9".
std::string Finished::describe() const {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

namespace {

// In the child, before exec: the bounding set keeps exec from handing the capabilities back.
void dropFileOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ::syscall(SYS_capget, &header, data);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        // The capabilities are spread over two 32-bit words: CAP_FOWNER, number 3, is bit 8 of
        // word 0.
        unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    ::syscall(SYS_capset, &header, data);
}

pid_t spawn(const std::vector<std::string>& argv, const ChildOptions& options, int* readFd) {
    int fds[2];
    // Both ends close on exec; only the copies made by dup2 stay open in the new program. The
    // parent closes its write end too, since end of output arrives only when no writer is left.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const auto& e : options.env) envStrings.push_back(e);
    // Pointers are taken only once envStrings is complete, because a growing vector moves its
    // strings.
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        // With /dev/null as input, a child that reads gets end of file at once and does not wait
        // on the terminal.
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        if (options.withoutFileOverrides) dropFileOverrides();
        ::execve(args[0], args.data(), env.data());
        // Reached only if execve fails. The message goes into the pipe and so turns up in the
        // collected output, with 127 as the shell's usual code for a command not found.
        const char msg[] = "exec failed\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::close(fds[1]);
    *readFd = fds[0];
    return pid;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    pid_ = spawn(argv, options, &fd_);
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap();
    }
}

// Returns true when time runs out, even if nothing was read; false means that the pipe has ended.
bool Child::readUntil(std::chrono::steady_clock::time_point until) {
    char buf[65536];
    while (fd_ >= 0) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // A deadline already past becomes a timeout of 0, so output that is waiting is still
        // picked up.
        int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return true;
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        out_.append(buf, static_cast<std::size_t>(n));
        // Past the deadline one chunk is enough; otherwise a child that prints without pause could
        // keep the loop going.
        if (left.count() <= 0) return true;
    }
    return false;
}

// The pipe is emptied before waitpid: a child blocked on a full pipe would never exit, and both
// sides would wait for each other.
Finished Child::reap() {
    Finished f;
    // Whatever the child wrote before it died is still in the pipe.
    while (fd_ >= 0) readUntil(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ::waitpid(pid_, &f.status, 0);
    pid_ = -1;
    f.output = out_;
    return f;
}

Finished Child::kill() {
    ::kill(pid_, SIGKILL);
    return reap();
}

Finished Child::wait() {
    return reap();
}

Finished runToEnd(const std::vector<std::string>& argv, const ChildOptions& options) {
    Child c(argv, options);
    return c.wait();
}

// A name ending in corrupt-1 counts, while corrupt-1-wal does not. A directory that cannot be read
// gives an empty list.
std::vector<fs::path> movedAside(const fs::path& dataDir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dataDir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("settings.sqlite3.corrupt-") && !name.ends_with("-wal") &&
            !name.ends_with("-shm") && !name.ends_with("-journal"))
            out.push_back(e.path());
    }
    return out;
}

void leaveInWalOnly(const fs::path& dir, const std::string& key, int value) {
    pid_t pid = ::fork();
    if (pid == 0) {
        platform::Store::open(dir);
        platform::Store::SetInt(key, value);
        ::_exit(0);  // no close, no checkpoint
    }
    // Waits for the child's death, so it no longer has the store open when the caller goes on.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::vector<std::string> errorLines(const std::string& output) {
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("[error]")) out.push_back(line);
    return out;
}

}  // namespace mewo::reliability
