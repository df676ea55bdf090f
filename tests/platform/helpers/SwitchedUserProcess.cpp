// A process that changes its user and starts no program afterwards, as a service that drops its
// privileges does, then waits until its standard input closes:
//
//     switched_user_process <uid> dumpable|non-dumpable
//
// It takes the user's id as its real, effective and saved user (and group) id unless it already
// runs as that user, sets whether it is dumpable (a process that changed its user is not, until it
// says so), and prints "ready" once it is done.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    unsigned uid = 0;
    const char* uidText = argc == 3 ? argv[1] : "";
    const auto parsed = std::from_chars(uidText, uidText + std::strlen(uidText), uid);
    const bool dumpable = argc == 3 && std::strcmp(argv[2], "dumpable") == 0;
    if (argc != 3 || parsed.ec != std::errc() || *parsed.ptr != '\0' || (!dumpable && std::strcmp(argv[2], "non-dumpable") != 0)) {
        std::fprintf(stderr, "usage: switched_user_process <uid> dumpable|non-dumpable\n");
        return 2;
    }
    if (uid != ::geteuid()) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            std::fprintf(stderr, "cannot switch to user %u: %s\n", uid, std::strerror(errno));
            return 1;
        }
    }
    if (::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0) != 0) {
        std::fprintf(stderr, "cannot set whether the process is dumpable: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
