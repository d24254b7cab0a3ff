/*
 * Starts a program directly with posix_spawnp. Before it runs, the child's signal mask and
 * handlers are reset to the defaults, its standard input points at /dev/null, and every descriptor
 * from 3 up is closed. A detached thread waits for the child and passes its status through a
 * shared promise. The caller waits on the future for at most the given time, so a long-running
 * program is still collected after RunProgram returns.
 */
#include "RunProgram.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// posix_spawn attributes and file actions, destroyed on every path.
struct TSpawnSetup {
    posix_spawnattr_t Attributes;
    posix_spawn_file_actions_t Actions;
    TSpawnSetup() {
        posix_spawnattr_init(&Attributes);
        posix_spawn_file_actions_init(&Actions);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

std::string StatusText(const std::string& program, int status) {
    if (WIFEXITED(status)) return program + " ended with exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return program + " was ended by signal " + std::to_string(WTERMSIG(status));
    return program + " ended abnormally";
}

} // namespace

bool RunProgram(const std::vector<std::string>& arguments, std::chrono::milliseconds wait,
                std::string* errorText) {
    // Each failure goes through here, so errorText is written only when the result is false.
    auto fail = [errorText](const std::string& text) {
        if (errorText) *errorText = text;
        return false;
    };
    if (arguments.empty() || arguments.front().empty()) return fail("No program to run");

    std::vector<char*> argv;
    // The pointers borrow the strings of arguments, which outlive the posix_spawnp call; the
    // trailing null ends the list.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    TSpawnSetup setup;
    // The child starts with default signal handling and no blocked signals, whatever this process set up.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.Attributes, &signals);
    sigfillset(&signals);
    // SIGKILL and SIGSTOP are removed because their handling cannot be changed.
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&setup.Attributes, &signals);
    posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // addclosefrom_np is a glibc extension; it closes descriptors 3 and above in the child only.
    posix_spawn_file_actions_addclosefrom_np(&setup.Actions, STDERR_FILENO + 1);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &setup.Actions, &setup.Attributes, argv.data(), environ);
    // posix_spawnp returns the error number itself rather than setting errno, so rc goes to
    // strerror.
    if (rc != 0) return fail("Cannot run " + arguments.front() + ": " + std::strerror(rc));

    // A detached thread collects the child, so that nothing is left behind however long it runs.
    auto exited = std::make_shared<std::promise<int>>();
    std::future<int> status = exited->get_future();
    std::thread([pid, exited] {
        int childStatus = 0;
        pid_t got;
        do
            got = waitpid(pid, &childStatus, 0);
        while (got < 0 && errno == EINTR);
        exited->set_value(got == pid ? childStatus : -1);
    }).detach();

    // A timeout is success: the child is still running and the thread will collect it.
    if (status.wait_for(wait) != std::future_status::ready) return true;
    int childStatus = status.get();
    if (childStatus == -1) return fail("Cannot follow " + arguments.front());
    if (WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) return true;
    return fail(StatusText(arguments.front(), childStatus));
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    size_t at = 0;
    // Runs of blanks and tabs count as one separator; "a  b\tc" gives three words and an all-blank
    // line gives none.
    while ((at = commandLine.find_first_not_of(" \t", at)) != std::string::npos) {
        size_t end = commandLine.find_first_of(" \t", at);
        words.push_back(commandLine.substr(at, end - at));
        at = end;
    }
    return words;
}
