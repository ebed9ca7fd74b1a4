// What the tests need of the host on Windows.
#include "tests/support.h"

namespace testing_support {

bool permission_bits() { return false; }

}  // namespace testing_support
