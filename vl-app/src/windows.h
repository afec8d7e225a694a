// The four windows of the application and the attributes each is built with.
#pragma once

#include <string>

#include "vl-shell/src/shell.h"

namespace vl::app {

inline constexpr const char* kProductName = "Velmora";

// Window and page background by theme: exactly "light" is light, anything else dark.
shell::Rgba theme_background(const std::string& theme);

shell::WindowAttrs pill_window_attrs();
shell::WindowAttrs settings_window_attrs(const std::string& theme);
shell::WindowAttrs panel_window_attrs(const std::string& theme);
shell::WindowAttrs result_window_attrs(const std::string& title, const std::string& theme);

}  // namespace vl::app
