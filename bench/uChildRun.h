#pragma once
// Runs a measurement in a forked child: it starts on the memory of a fresh process, as a
// program just started does, and whatever it leaves behind dies with it. The child's
// result comes back whole through a pipe.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <type_traits>

struct TChildExit {
    bool Returned = false;  // the child sent its whole result
    bool TimedOut = false;  // its alarm ended it
    rusage Usage{};         // its processor times, page faults and peak memory
};

// The child sets an alarm of Seconds (none for 0), runs Work on a value-initialised T and
// sends it back; Out takes it only when it came whole.
template <typename T>
TChildExit RunInChild(unsigned Seconds, const std::function<void(T&)>& Work, T& Out)
{
    static_assert(std::is_trivially_copyable_v<T>, "the result crosses a pipe as bytes");
    TChildExit exit;
    int pipes[2];
    if (pipe(pipes) != 0)
        return exit;
    const pid_t child = fork();
    if (child < 0) {
        close(pipes[0]);
        close(pipes[1]);
        return exit;
    }
    if (child == 0) {
        close(pipes[0]);
        if (Seconds > 0)
            alarm(Seconds);
        T result{};
        Work(result);
        const ssize_t written = write(pipes[1], &result, sizeof result);
        _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(pipes[1]);
    T got{};
    const ssize_t bytes = read(pipes[0], &got, sizeof got);
    close(pipes[0]);
    int status = 0;
    wait4(child, &status, 0, &exit.Usage);
    exit.TimedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    exit.Returned = bytes == static_cast<ssize_t>(sizeof got);
    if (exit.Returned)
        Out = got;
    return exit;
}
