// Sign-in without a password, through one of two doors: an e-mail code typed into the
// settings window, or a prepared messenger message the user sends from a phone while the
// program polls. The whole state is one JSON object, the login view, kept in
// AccountState; the worker's actions and replies move it from step to step ("start",
// "email", "code", "whatsapp", "done"). Everything here runs on the account thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/account/account.h"

namespace vl::app {

// A deadline counts seconds up to this, so that adding it to the clock cannot overflow.
inline constexpr std::int64_t kMaxCountdownSeconds = 86400;
inline constexpr std::int64_t kDefaultResendSeconds = 60;
inline constexpr std::int64_t kDefaultExpirySeconds = 600;

// Nanoseconds since 1970 need more than 64 bits on some clocks.
__extension__ typedef unsigned __int128 Uint128;

// The view {"step": step}.
Json new_login_view(std::string_view step);
// Replaces the view (nullopt: none) and clears both deadlines and the poll mark.
void set_login_view(const AccountHost& host, std::optional<Json> view);
bool login_step_is(const AccountHost& host, std::string_view step);
// The member `key` of the view when it is a text; else (also without a view) "".
std::string login_view_field(const AccountHost& host, std::string_view key);

// The seconds of a "resend_in" or "expires_in" member: a non-negative integer, capped at
// kMaxCountdownSeconds; `fallback` for anything else or when absent.
std::int64_t countdown_seconds(const Json& body, std::string_view member, std::int64_t fallback);

// 8 to 64 characters, each an ASCII letter, digit or "-".
bool valid_client_id(std::string_view id);
// Four groups of eight lower-case hex digits: the process id, then bits 64-95, 32-63 and
// 0-31 of the nanoseconds since 1970.
std::string make_client_id(std::uint32_t pid, Uint128 unix_nanoseconds);
// Nanoseconds since 1970 of a time point, 0 before 1970.
Uint128 unix_nanoseconds(std::chrono::system_clock::time_point t);

// The sign-in start body without "email": the client id (made and saved first when the
// stored one is missing or malformed), "device_name" (COMPUTERNAME, else "PC"), the door
// and the interface language.
Json login_start_body(const AccountHost& host, std::string_view door);

// The welcome view "done", and this version remembered as seen.
void finish_welcome(const AccountHost& host);

// Whether `link` may be opened: "https://", the messenger's host, "/" and at least 14 bytes.
bool messenger_link_allowed(std::string_view link, std::string_view messenger_host);

}  // namespace vl::app
