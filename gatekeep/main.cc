// GATEKEEP: tells a batch file how the caller's level compares with a target.
#include "common/frame.h"
#include "gatekeep/gatekeep.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, gatekeep::run); }
