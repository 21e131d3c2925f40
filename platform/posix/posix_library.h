// Libraries the launcher loads only when a run needs them, so that every
// other run's start-up does not pay the dynamic loader for them.
#pragma once

#include <dlfcn.h>

namespace tiltrun::platform::posix {

// Points `function` at the library's function `name`; false when it has none.
template <typename Function> bool resolve(void* library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace tiltrun::platform::posix
