#include "vl-app/src/context_pages.h"

namespace vl::app {
namespace {

class ContextPages final : public shell::PageSource {
public:
    explicit ContextPages(AppContext context) : context_(std::move(context)) {}
    std::optional<std::string> get(std::string_view path) const override { return context_.assets.get(path); }
    bool decision(std::string_view command, std::string_view label, bool own_content) const override {
        return command_allowed(context_.access, command, label, own_content);
    }

private:
    AppContext context_;
};

}  // namespace

std::shared_ptr<shell::PageSource> context_pages(AppContext context) {
    return std::make_shared<ContextPages>(std::move(context));
}

}  // namespace vl::app
