// UI Automation as the runtime uses it: one session (the automation object) per
// operation, opened on the calling thread in the multithreaded apartment and released
// before the operation returns; elements and text ranges are handles valid only inside
// their session. The simulated desktop models no automation tree yet: it answers as a
// desktop without UI Automation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// Handles of elements and ranges inside one session (0 = none).
using UiaElement = std::uint64_t;
using UiaRange = std::uint64_t;

inline constexpr std::int32_t kUiaDocumentControlType = 50030;  // UIA_DocumentControlTypeId
inline constexpr std::int32_t kUiaEditControlType = 50004;      // UIA_EditControlTypeId

// TextPatternRangeEndpoint and TextUnit values.
enum class UiaEndpoint : std::int32_t { start = 0, end = 1 };
enum class UiaTextUnit : std::int32_t { character = 0, format = 1, word = 2, line = 3, paragraph = 4, page = 5, document = 6 };

// The element properties the runtime reads (each read on its own; a failing read
// leaves its member unset in `read`).
struct UiaElementInfo {
    Pid process = 0;                 // CurrentProcessId
    std::int32_t control_type = 0;   // CurrentControlType
    bool is_password = false;        // CurrentIsPassword
    bool has_keyboard_focus = false; // CurrentHasKeyboardFocus
    std::u16string name;             // CurrentName
    std::u16string automation_id;    // CurrentAutomationId
    std::u16string class_name;       // CurrentClassName
};

class UiaSession {
public:
    virtual ~UiaSession() = default;

    // IUIAutomation::GetFocusedElement.
    virtual SysResult<UiaElement> focused_element() = 0;
    // The element's properties.
    virtual SysResult<UiaElementInfo> element_info(UiaElement element) = 0;
    // The raw-view walker's GetParentElement (0 at the root).
    virtual SysResult<UiaElement> raw_parent(UiaElement element) = 0;
    // The control-view walker's GetParentElement.
    virtual SysResult<UiaElement> control_parent(UiaElement element) = 0;
    // GetCurrentPatternAs(UIA_TextPatternId) is available.
    virtual bool has_text_pattern(UiaElement element) = 0;
    // TextPattern2::GetCaretRange (the caret as a degenerate range).
    virtual SysResult<UiaRange> caret_range(UiaElement element) = 0;
    // TextPattern::GetSelection, its first range.
    virtual SysResult<UiaRange> first_selection(UiaElement element) = 0;
    // TextPattern::DocumentRange.
    virtual SysResult<UiaRange> document_range(UiaElement element) = 0;
    // ITextRangeProvider::Clone.
    virtual SysResult<UiaRange> clone_range(UiaRange range) = 0;
    // MoveEndpointByUnit: the units actually moved.
    virtual SysResult<std::int32_t> move_endpoint_by_unit(UiaRange range, UiaEndpoint endpoint,
                                                          UiaTextUnit unit, std::int32_t count) = 0;
    // MoveEndpointByRange.
    virtual SysStatus move_endpoint_by_range(UiaRange range, UiaEndpoint endpoint, UiaRange target,
                                             UiaEndpoint target_endpoint) = 0;
    // CompareEndpoints: negative, 0 or positive.
    virtual SysResult<std::int32_t> compare_endpoints(UiaRange range, UiaEndpoint endpoint, UiaRange target,
                                                      UiaEndpoint target_endpoint) = 0;
    // GetText(max_length; -1 for all).
    virtual SysResult<std::u16string> range_text(UiaRange range, std::int32_t max_length) = 0;
    // GetEnclosingElement.
    virtual SysResult<UiaElement> enclosing_element(UiaRange range) = 0;
};

class Uia {
public:
    virtual ~Uia() = default;

    // CoInitializeEx(COINIT_MULTITHREADED) (result ignored), CoCreateInstance of
    // CUIAutomation, then IUIAutomation2's connection and transaction time-outs (their
    // failures ignored). Everything the session handed out is released with it.
    virtual SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t timeout_ms) = 0;
};

}  // namespace vl::sys
