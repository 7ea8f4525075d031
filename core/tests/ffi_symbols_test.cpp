// The shared library exports exactly the interface's functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tovra_core_interface.hpp"

// Compares the names the shared library really exports with those its interface lists call for.
// The expected set grows from a few fixed names and the four macro lists, and the actual set is
// read from the output of nm. Comparing whole sets catches a missing export as well as an extra
// one.
TEST(Symbols, LibraryExportsExactlyTheInterface) {
    std::set<std::string> want = {"ffi_tovra_core_contract_version", "ffi_tovra_core_buffer_from_bytes",
                                  "ffi_tovra_core_buffer_alloc", "ffi_tovra_core_buffer_free", "ffi_tovra_core_future_poll_buffer",
                                  "ffi_tovra_core_future_complete_buffer", "ffi_tovra_core_future_free_buffer"};
// The name is turned into text and joined to its prefix; the list's further columns are ignored.
#define WANT_FUNC(name, ...) want.insert("tovra_core_fn_func_" #name); want.insert("tovra_core_checksum_func_" #name);
#define WANT_METHOD(obj, Obj, name, ...)                          \
    want.insert("tovra_core_fn_method_" #obj "_" #name);          \
    want.insert("tovra_core_checksum_method_" #obj "_" #name);
#define WANT_CTOR(obj, Obj, name, ...)                            \
    want.insert("tovra_core_fn_constructor_" #obj "_" #name);     \
    want.insert("tovra_core_checksum_constructor_" #obj "_" #name);
// Objects have a clone and a free but no checksum.
#define WANT_OBJECT(obj, Obj)                  \
    want.insert("tovra_core_fn_clone_" #obj);  \
    want.insert("tovra_core_fn_free_" #obj);
    TOVRA_CORE_FUNCTIONS(WANT_FUNC)
    TOVRA_CORE_METHODS(WANT_METHOD)
    TOVRA_CORE_CONSTRUCTORS(WANT_CTOR)
    TOVRA_CORE_OBJECTS(WANT_OBJECT)
    EXPECT_EQ(want.size(), 155u);

    // Dynamic symbols only, without those the library imports.
    FILE* nm = popen("nm -D --defined-only " TOVRA_CORE_LIBRARY, "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> got;
    char line[1024];
    while (std::fgets(line, sizeof line, nm)) {
        std::string entry(line);
        entry.erase(entry.find_last_not_of("\n") + 1);
        // The name follows the last space of a line, after the address and the type letter.
        got.insert(entry.substr(entry.rfind(' ') + 1));
    }
    // A failed nm is reported as such before its partial list is compared.
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(got, want);
}
