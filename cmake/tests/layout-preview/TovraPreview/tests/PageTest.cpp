#include "testing/TempDir.hpp"
