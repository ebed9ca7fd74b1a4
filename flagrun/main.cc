// FLAGRUN: a program's exit code, handed to a batch file as a flag file.
#include "common/frame.h"
#include "flagrun/flagrun.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, flagrun::run); }
