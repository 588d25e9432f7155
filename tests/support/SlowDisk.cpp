// SPDX-License-Identifier: GPL-3.0-or-later
// A slow disk for tests of the program's close, loaded with LD_PRELOAD: the
// flush of a new calibration file (".Ostrel.cal.<pid>.<n>.new") waits
// OSTREL_TEST_FSYNC_DELAY_MS milliseconds first, signals or not. Every other
// flush goes straight to the system.

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isNewCalibrationFile(int fd)
{
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
    if (n <= 0)
        return false;
    name[n] = '\0';
    return std::strstr(name, "/.Ostrel.cal.") != nullptr;
}

} // namespace

extern "C" int fsync(int fd)
{
    const char* delay = std::getenv("OSTREL_TEST_FSYNC_DELAY_MS");
    if (delay && isNewCalibrationFile(fd)) {
        const long ms = std::atol(delay);
        timespec left{ms / 1000, ms % 1000 * 1000000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
