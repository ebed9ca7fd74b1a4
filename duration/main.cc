// DURATION: logs how long a program ran.
#include "common/frame.h"
#include "duration/duration.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, duration::run); }
