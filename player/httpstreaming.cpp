// SPDX-License-Identifier: MIT
#include "player/httpstreaming.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

void preferLibsoup2ForStreaming()
{
#ifdef Q_OS_LINUX
    // Once per process; the library stays loaded for the players that follow.
    static const bool loaded = [] {
        if (void *soup3 = dlopen("libsoup-3.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(soup3);
            return false;
        }
        return dlopen("libsoup-2.4.so.1", RTLD_NOW | RTLD_LOCAL) != nullptr;
    }();
    Q_UNUSED(loaded)
#endif
}
