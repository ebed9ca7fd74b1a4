// UPLIFT: raises the on-line caller's level in USERS.DAT and the drop files.
#include "common/frame.h"
#include "uplift/uplift.h"

int main(int argc, char** argv) { return common::run_program(argc, argv, uplift::run); }
