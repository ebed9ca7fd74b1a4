// Ends with the status a program the system stopped for an access violation
// ends with (0xC0000005), without crashing for real: a real crash would
// start wine's debugger. It stands in for one of the programs, whose
// arguments it is given and passes over.
#include <windows.h>

int main() { ExitProcess(0xC0000005u); }
