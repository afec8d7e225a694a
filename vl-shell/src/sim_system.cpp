#if !defined(_WIN32)
#include "vl-shell/src/sim.h"
#include "vl-shell/src/system_backend.h"

namespace vl::shell {

std::shared_ptr<Backend> make_system_backend(const SystemBackendOptions&) { return std::make_shared<SimBackend>(); }

}  // namespace vl::shell
#endif
