// DynamicLibrary.hpp - a library opened on first use, and the functions taken from it.
#pragma once

#include <dlfcn.h>
#include <glib.h>

namespace tovra {

/// A library opened with dlopen and kept open for the program's life: what is made with it may
/// outlive any owner here.
class DynamicLibrary {
public:
    /// Opens `name`; says in the log why it can't.
    explicit DynamicLibrary(const char* name) : name_(name), handle_(::dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
        if (!handle_) g_warning("%s can't be opened: %s", name, ::dlerror());
    }

    /// Sets `function` to the library's `symbol`, or to null when it lacks it.
    template <class Function> void bind(Function& function, const char* symbol) {
        function = handle_ ? reinterpret_cast<Function>(::dlsym(handle_, symbol)) : nullptr;
        complete_ = complete_ && function;
    }

    /// True when the library opened and had every function asked for (an older one than the
    /// headers may lack some: nothing is called through a hole). Says in the log when not.
    bool complete() const {
        if (handle_ && !complete_) g_warning("%s lacks functions this program calls", name_);
        return handle_ && complete_;
    }

private:
    const char* name_;
    void* handle_;
    bool complete_ = true;
};

}  // namespace tovra
