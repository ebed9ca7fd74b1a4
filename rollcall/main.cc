// ROLLCALL: lists the board's callers a page at a time.
#include "common/frame.h"
#include "rollcall/rollcall.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, rollcall::run); }
