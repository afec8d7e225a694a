// Plain value types shared by the system-layer interfaces: handles as numbers, and a
// result that carries either a value or the system's own error code and message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "vl-core/src/platform.h"

namespace vl::sys {

// A window handle (0 = none); the same number vl-core keeps in FocusedField.
using Hwnd = ::vl::WindowHandle;
// A keyboard layout handle: the low word is the language, the high word the device
// (0x04090409 US English, 0x04190419 Russian); 0 = none.
using Hkl = std::uintptr_t;
// A process id (0 = none).
using Pid = std::uint32_t;
// A thread id (0 = none).
using Tid = std::uint32_t;

inline constexpr Hkl kUs = 0x04090409;
inline constexpr Hkl kRu = 0x04190419;

// A failed system call: the system's error code (GetLastError, an HRESULT or a registry
// status, as the call reports it) and its message text.
struct SysError {
    std::uint32_t code = 0;
    std::u16string message;
};

// Error codes the backends use where a call fails the way Windows would report it.
inline constexpr std::uint32_t kErrorInvalidHandle = 6;        // ERROR_INVALID_HANDLE
inline constexpr std::uint32_t kErrorAccessDenied = 5;         // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorFileNotFound = 2;         // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kErrorTimeout = 1460;           // ERROR_TIMEOUT
inline constexpr std::uint32_t kErrorCallNotImplemented = 120; // ERROR_CALL_NOT_IMPLEMENTED
inline constexpr std::uint32_t kErrorInvalidParameter = 87;    // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kEFail = 0x80004005u;           // E_FAIL
inline constexpr std::uint32_t kENotImpl = 0x80004001u;        // E_NOTIMPL

// A value or the error of the call that should have produced it.
template <class T>
class SysResult {
public:
    SysResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    SysResult(SysError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T value_or(T other) const { return ok() ? value() : std::move(other); }
    const SysError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, SysError> v_;
};

// Success or the error of the call.
class SysStatus {
public:
    SysStatus() = default;
    SysStatus(SysError error) : failed_(true), error_(std::move(error)) {}  // NOLINT: implicit
    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const SysError& error() const noexcept { return error_; }

private:
    bool failed_ = false;
    SysError error_;
};

// The error a backend gives for a call it does not model (yet).
inline SysError not_available(std::u16string what) {
    return SysError{kErrorCallNotImplemented, std::move(what)};
}

struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vl::sys
