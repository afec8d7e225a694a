// What the page server needs of the application: the pages' files by path and the
// permission decision for a command, and the handler that runs the commands.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vl::shell {

class PageSource {
public:
    virtual ~PageSource() = default;
    // The bytes of the asset at `path` (beginning with "/"), or nothing.
    virtual std::optional<std::string> get(std::string_view path) const = 0;
    // Whether the window `label` may run `command`; `own_content` says the request
    // came from the window's own page.
    virtual bool decision(std::string_view command, std::string_view label, bool own_content) const = 0;
};

// Files of one folder, every command allowed: for trying pages out and for tests.
class DirPageSource : public PageSource {
public:
    explicit DirPageSource(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::optional<std::string> get(std::string_view path) const override;
    bool decision(std::string_view, std::string_view, bool own_content) const override { return own_content; }

private:
    std::filesystem::path dir_;
};

// The outcome of one page command: a JSON value, or a short error code.
struct CommandResult {
    bool ok = true;
    std::string value_json = "null";
    std::string error;

    static CommandResult value(std::string json) { return {true, std::move(json), {}}; }
    static CommandResult failure(std::string code) { return {false, "null", std::move(code)}; }
};

using CommandHandler =
    std::function<CommandResult(const std::string& label, const std::string& command, const std::string& args_json)>;

}  // namespace vl::shell
