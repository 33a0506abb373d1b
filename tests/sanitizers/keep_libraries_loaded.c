/* Linked into every program of the checked builds: dlclose does nothing, so each library
 * opened at run time stays mapped until LeakSanitizer runs at exit. Unloaded, a library
 * leaves stacks that name no module, and what its globals pointed at looks leaked. */
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
