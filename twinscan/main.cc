// TWINSCAN: reports callers who may have joined the board twice.
#include "common/frame.h"
#include "twinscan/twinscan.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, twinscan::run); }
