// ANSIPAGE: ANSI screens as web pages.
#include "ansipage/ansipage.h"
#include "common/frame.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, ansipage::run); }
