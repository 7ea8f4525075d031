// symbols.cpp - prints the linker version script of the core's shared library: the exports
// named by the interface definition, and nothing else.
#include <cstdio>

#include "tovra_core_interface.hpp"

// The name is stringized and joined to the neighbouring literals, so ai_action prints
// tovra_core_fn_func_ai_action; on its own line.
#define TOVRA_SYM_FUNC(name, ...) std::puts("    tovra_core_fn_func_" #name ";");
// Uses the first, lower-case object name: aistream and feed give
// tovra_core_fn_method_aistream_feed.
#define TOVRA_SYM_METHOD(obj, Obj, name, ...) std::puts("    tovra_core_fn_method_" #obj "_" #name ";");
#define TOVRA_SYM_CTOR(obj, Obj, name, ...) std::puts("    tovra_core_fn_constructor_" #obj "_" #name ";");
#define TOVRA_SYM_OBJECT(obj, Obj)                         \
    std::puts("    tovra_core_fn_clone_" #obj ";");        \
    std::puts("    tovra_core_fn_free_" #obj ";");
// Functions, methods and constructors each get a checksum symbol beside the call itself; objects
// have only their clone and free pair.
#define TOVRA_SYM_CK_FUNC(name, ...) std::puts("    tovra_core_checksum_func_" #name ";");
#define TOVRA_SYM_CK_METHOD(obj, Obj, name, ...) std::puts("    tovra_core_checksum_method_" #obj "_" #name ";");
#define TOVRA_SYM_CK_CTOR(obj, Obj, name, ...) std::puts("    tovra_core_checksum_constructor_" #obj "_" #name ";");

int main() {
    std::puts("{\n  global:");
    TOVRA_CORE_FUNCTIONS(TOVRA_SYM_FUNC)
    TOVRA_CORE_CONSTRUCTORS(TOVRA_SYM_CTOR)
    TOVRA_CORE_METHODS(TOVRA_SYM_METHOD)
    TOVRA_CORE_OBJECTS(TOVRA_SYM_OBJECT)
    TOVRA_CORE_FUNCTIONS(TOVRA_SYM_CK_FUNC)
    TOVRA_CORE_METHODS(TOVRA_SYM_CK_METHOD)
    TOVRA_CORE_CONSTRUCTORS(TOVRA_SYM_CK_CTOR)
    std::puts("    ffi_tovra_core_contract_version;");
    // These support exports are spelled out by hand because the interface lists don't produce
    // them; a new one needs its own line here.
    std::puts("    ffi_tovra_core_buffer_from_bytes;");
    std::puts("    ffi_tovra_core_buffer_alloc;");
    std::puts("    ffi_tovra_core_buffer_free;");
    std::puts("    ffi_tovra_core_future_poll_buffer;");
    std::puts("    ffi_tovra_core_future_complete_buffer;");
    std::puts("    ffi_tovra_core_future_free_buffer;");
    // The wildcard makes every symbol not listed above local to the library, so an export missing
    // from the script can't be linked against from outside.
    std::puts("  local:\n    *;\n};");
}
