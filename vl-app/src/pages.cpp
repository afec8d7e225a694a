#include "vl-app/src/pages.h"

#include "vl-app/src/ui/state.h"

namespace vl::app {

void push_ui_state(shell::Shell& shell) {
    if (auto app = app_of(shell)) push_ui_state(*app);
}

}  // namespace vl::app
