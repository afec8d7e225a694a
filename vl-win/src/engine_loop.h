// Pieces of the engine thread that are worth naming on their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "vl-win/src/logs.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_os.h"

namespace vl::win {

class RuntimePlatform;

// What an event left for after the engine lock: file lines and notices.
struct AfterEvent {
    std::vector<std::string> personal;  // words for personal.txt, as queued
    DeferredAppends appends;
    std::vector<AppEvent> notices;
};

// The work after each event, with the engine lock held: edit records, learned words and
// proofreading pairs from the platform's outboxes into the engine, their lines and
// notices gathered into `out`.
void drain_outboxes(Runtime& runtime, RuntimePlatform& platform, AfterEvent& out);
// Then, with the engine lock released: the lines written and the notices sent.
void finish_after_event(Runtime& runtime, AfterEvent& after);

// How long the engine thread waits for an event: until the engine deadline (at least
// 1 ms, a deadline already past included), or the idle time without one; nullopt-like
// max() for a deadline 4294967295 ms or more away (no limit).
std::chrono::milliseconds engine_wait_timeout(std::uint64_t deadline, std::uint64_t now,
                                              std::chrono::milliseconds idle);

// Appends the summary entries of the keys: a run of keys with text as "t" per key, any
// other key as its code in two upper-case hex digits and "d" (down), "u" (up) or nothing
// (tap).
void describe_held_keys(std::vector<std::string>& summary, const std::vector<HeldKey>& keys);

// The records that type the keys again with the replay marker: a down or an up as
// itself, a tap with text as Unicode key events of its text, a VK_PACKET tap without
// text as a Unicode down and up of the unit it carried, any other tap as its key.
std::vector<KeyInput> replay_records(const std::vector<HeldKey>& keys);

// Types the keys again with the replay marker and the time of their press, `gap` after
// each; the runtime counts them for the hook as they go.
void replay_held_keys(const std::vector<HeldKey>& keys, std::chrono::milliseconds gap);

}  // namespace vl::win
