// Windows backends whose real calls come later: every call fails the way the system
// reports a call that cannot be made (no hook installed, nothing inserted, no window,
// no answer from a control), so the runtime above takes its failure paths.
#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

SysError pending(std::u16string call) { return not_available(std::move(call) + u": not available in this build"); }

class PendingUia final : public Uia {
public:
    SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t) override { return pending(u"CoCreateInstance"); }
};

}  // namespace

Backend win32_backend() {
    static Win32Os os;
    static Win32Input input;
    static Win32Desktop desktop;
    static Win32Edit edit;
    static PendingUia uia;
    static Win32Clipboard clipboard;
    static Win32Services services;
    return Backend{&os, &input, &desktop, &edit, &uia, &clipboard, &services};
}

}  // namespace vl::sys
