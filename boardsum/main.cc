// BOARDSUM: writes the board's eight statistics bulletins.
#include "boardsum/boardsum.h"
#include "common/frame.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, boardsum::run); }
