// What the tests need of the host on Windows.
#include "tests/support.h"

#include <cstdlib>

namespace testing_support {

bool permission_bits() { return false; }

bool superuser() { return false; }

void set_environment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

}  // namespace testing_support
