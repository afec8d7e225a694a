// The shell's page source over the application context: the compiled-in assets and the
// context's decision on which page may call what.
#pragma once

#include <memory>

#include "vl-app/src/app_context.h"
#include "vl-shell/src/page_source.h"

namespace vl::app {

std::shared_ptr<shell::PageSource> context_pages(AppContext context);

}  // namespace vl::app
