// A Windows program that holds a file open with a sharing mode until its
// standard input ends, for the tests of the Windows build: the counterpart
// of a host program's flock on POSIX, and the board's side of the sharing
// table (a DOS program's open reaches Windows as an access and a share mode).
//   hold_file FILE denyrw|denywr|denyno       held through the C run-time
//   hold_file FILE ACCESS SHARE [once]        held through CreateFile, with
//       ACCESS r, w or rw and SHARE none, r, w or rw (what others may do);
//       with once it only tries the open, says so and lets go at once.
// Prints "held" (or "opened" with once) or "refused"; exit 0, 1 refused,
// 2 a wrong command line.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

bool read_write_flags(const char* text, DWORD read_flag, DWORD write_flag, DWORD& flags)
{
    if (std::strcmp(text, "none") == 0) flags = 0;
    else if (std::strcmp(text, "r") == 0) flags = read_flag;
    else if (std::strcmp(text, "w") == 0) flags = write_flag;
    else if (std::strcmp(text, "rw") == 0) flags = read_flag | write_flag;
    else return false;
    return true;
}

void wait_for_end_of_input()
{
    char c;
    while (_read(0, &c, 1) > 0) {}
}

int hold_with_create_file(const char* path, const char* access_text, const char* share_text, bool once)
{
    DWORD access = 0;
    DWORD share = 0;
    if (!read_write_flags(access_text, GENERIC_READ, GENERIC_WRITE, access) || access == 0 ||
        !read_write_flags(share_text, FILE_SHARE_READ, FILE_SHARE_WRITE, share))
        return 2;
    const HANDLE file = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("refused %lu\n", GetLastError());
        return 1;
    }
    std::puts(once ? "opened" : "held");
    std::fflush(stdout);
    if (!once) wait_for_end_of_input();
    CloseHandle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 || (argc == 5 && std::strcmp(argv[4], "once") == 0))
        return hold_with_create_file(argv[1], argv[2], argv[3], argc == 5);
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
    wait_for_end_of_input();
    _close(fd);
    return 0;
}
