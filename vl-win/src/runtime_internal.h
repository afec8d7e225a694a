// What the runtime's own test support reaches beyond the product's interface: a start
// whose tracker call is replaced by a script, and the cell that registers the Runtime.
// The application never includes this header.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "vl-win/src/runtime.h"

namespace vl::win::detail {

// Called in place of the tracker, with the engine lock held.
using TrackerCall = std::function<void(EngineState&, Platform&, const std::optional<InputEvent>&)>;

struct StartOptions {
    RuntimePacing pacing;
    TrackerCall tracker_call;  // empty: the real tracker
};

std::shared_ptr<Runtime> start_runtime_with(const std::filesystem::path& dict_dir, RuntimeConfig config,
                                            StartOptions options);

// Takes the Runtime out of the registration cell (tests start a fresh one each).
std::shared_ptr<Runtime> take_registered_runtime();

// The tracker call of a Runtime started with a script.
const TrackerCall& tracker_call(const Runtime& runtime);

// Ends the hook thread's message loop (from another thread).
void quit_hook_loop(Runtime& runtime);

// Runs between forget_word's read of personal.txt and its rewrite (empty: nothing).
void set_forget_word_pause(std::function<void()> pause);

}  // namespace vl::win::detail
