// GoogleTest, for the test executables.
#pragma once
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#endif
