// SPDX-License-Identifier: GPL-3.0-or-later
#include "guestbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hb::box {

namespace {

std::string findLauncher()
{
    for (const char *path : { "/usr/bin/bwrap", "/bin/bwrap", "/usr/local/bin/bwrap" }) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return {};
}

// In a child: the namespaces bwrap creates, as the user the box runs as.
bool probe()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0))
            _exit(1);
        const int all = CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS;
        _exit(unshare(all) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

const std::string &launcher()
{
    static const std::string path = findLauncher();
    return path;
}

bool available()
{
    static const bool yes = [] {
        const char *off = std::getenv("VELORIN_SANS_BOITE");
        return !(off && std::strcmp(off, "1") == 0) && !launcher().empty() && probe();
    }();
    return yes;
}

int chosenCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) == 0)
        return -1;
    const char *asked = std::getenv("VELORIN_CPU");
    int index = asked && *asked ? std::atoi(asked) : -1;
    if (index < 0) {
        // Not the caller's own: it hands over to the firmware and waits for it, often spinning.
        const int now = sched_getcpu();
        index = 0;
        for (int cpu = 0; now >= 0 && cpu < now; ++cpu)
            index += CPU_ISSET(cpu, &allowed) ? 1 : 0;
        ++index;
    }
    index %= CPU_COUNT(&allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed) && index-- == 0)
            return cpu;
    }
    return -1;
}

void signalTree(pid_t root, int sig)
{
    std::vector<pid_t> pending { root };
    // A box holds a few processes; the bound keeps a runaway listing finite.
    for (size_t i = 0; i < pending.size() && i < 256; ++i) {
        const pid_t p = pending[i];
        kill(p, sig);
        const std::string path = "/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children";
        if (FILE *f = std::fopen(path.c_str(), "re")) {
            long child;
            while (std::fscanf(f, "%ld", &child) == 1)
                pending.push_back(pid_t(child));
            std::fclose(f);
        }
    }
}

} // namespace hb::box
