// A Windows program that holds a file open with a sharing mode until its
// standard input ends, for the tests of the Windows build: the counterpart
// of a host program's flock on POSIX.
//   hold_file FILE denyrw|denywr|denyno
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const int sharing = std::strcmp(argv[2], "denyrw") == 0   ? _SH_DENYRW
                        : std::strcmp(argv[2], "denywr") == 0 ? _SH_DENYWR
                                                              : _SH_DENYNO;
    int fd = -1;
    if (_sopen_s(&fd, argv[1], _O_RDWR | _O_BINARY, sharing, _S_IREAD | _S_IWRITE) != 0) {
        std::puts("refused");
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (_read(0, &c, 1) > 0) {
    }
    _close(fd);
    return 0;
}
