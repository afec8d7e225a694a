// The Windows backend: one object per system service, each making the real calls.
#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {

Backend win32_backend() {
    static Win32Os os;
    static Win32Input input;
    static Win32Desktop desktop;
    static Win32Edit edit;
    static Win32Clipboard clipboard;
    static Win32Services services;
    return Backend{&os, &input, &desktop, &edit, &win32_uia(), &clipboard, &services};
}

}  // namespace vl::sys
