// UI Automation as the runtime uses it: one session (the automation object) per
// operation, opened on the calling thread in the multithreaded apartment; every element,
// pattern, range, walker and condition is a handle that releases its object when it is
// dropped. One call per UI Automation call. A failed call carries its HRESULT and
// message; a call that succeeded without giving an object carries the code 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

inline constexpr std::int32_t kUiaTextPatternId = 10014;         // UIA_TextPatternId
inline constexpr std::int32_t kUiaTextPattern2Id = 10024;        // UIA_TextPattern2Id
inline constexpr std::int32_t kUiaControlTypePropertyId = 30003;  // UIA_ControlTypePropertyId
inline constexpr std::int32_t kUiaHasKeyboardFocusPropertyId = 30008;
inline constexpr std::int32_t kUiaEditControlType = 50004;      // UIA_EditControlTypeId
inline constexpr std::int32_t kUiaDocumentControlType = 50030;  // UIA_DocumentControlTypeId
inline constexpr std::int32_t kUiaPaneControlType = 50033;      // UIA_PaneControlTypeId
inline constexpr std::int32_t kUiaWindowControlType = 50032;    // UIA_WindowControlTypeId
inline constexpr std::int32_t kUiaGroupControlType = 50026;     // UIA_GroupControlTypeId

// TreeScope_Descendants.
inline constexpr std::int32_t kTreeScopeDescendants = 4;

// Error codes of UI Automation calls.
inline constexpr std::uint32_t kUiaETimeout = 0x80131505u;         // UIA_E_TIMEOUT
inline constexpr std::uint32_t kUiaEElementNotAvailable = 0x80040201u;
inline constexpr std::uint32_t kEInvalidArg = 0x80070057u;          // E_INVALIDARG
inline constexpr std::uint32_t kRegdbEClassNotReg = 0x80040154u;    // REGDB_E_CLASSNOTREG

// TextPatternRangeEndpoint and TextUnit values.
enum class UiaEndpoint : std::int32_t { start = 0, end = 1 };
enum class UiaTextUnit : std::int32_t { character = 0, format = 1, word = 2, line = 3, paragraph = 4, page = 5, document = 6 };

// The object behind a handle: each backend derives its own.
struct UiaObject {
    virtual ~UiaObject() = default;
};

// A handle owning one object of the session (released when dropped); empty = none.
template <class Tag>
class UiaHandle {
public:
    UiaHandle() = default;
    explicit UiaHandle(std::unique_ptr<UiaObject> object) : p_(std::move(object)) {}
    explicit operator bool() const noexcept { return p_ != nullptr; }
    UiaObject* get() const noexcept { return p_.get(); }
    void reset() noexcept { p_.reset(); }

private:
    std::unique_ptr<UiaObject> p_;
};

struct UiaElementTag {};
struct UiaWalkerTag {};
struct UiaConditionTag {};
struct UiaTextPatternTag {};   // IUIAutomationTextPattern or ...Pattern2
struct UiaRangeTag {};
struct UiaRangeArrayTag {};
using UiaElement = UiaHandle<UiaElementTag>;
using UiaWalker = UiaHandle<UiaWalkerTag>;
using UiaCondition = UiaHandle<UiaConditionTag>;
using UiaTextPattern = UiaHandle<UiaTextPatternTag>;
using UiaRange = UiaHandle<UiaRangeTag>;
using UiaRangeArray = UiaHandle<UiaRangeArrayTag>;

// The error of a call that succeeded but gave no object.
inline SysError uia_no_object() { return SysError{0, {}}; }

class UiaSession {
public:
    virtual ~UiaSession() = default;

    // IUIAutomation.
    virtual SysResult<UiaElement> focused_element() = 0;                // GetFocusedElement
    virtual SysResult<UiaElement> element_from_handle(Hwnd window) = 0; // ElementFromHandle
    virtual SysResult<UiaWalker> raw_view_walker() = 0;                 // get_RawViewWalker
    virtual SysResult<UiaWalker> control_view_walker() = 0;             // get_ControlViewWalker
    // CreatePropertyCondition with VT_I4 / VT_BOOL.
    virtual SysResult<UiaCondition> property_condition_i4(std::int32_t property, std::int32_t value) = 0;
    virtual SysResult<UiaCondition> property_condition_bool(std::int32_t property, bool value) = 0;

    // IUIAutomationTreeWalker::GetParentElement (the code 0 at the root).
    virtual SysResult<UiaElement> parent(const UiaWalker& walker, const UiaElement& element) = 0;

    // IUIAutomationElement.
    virtual SysResult<UiaElement> find_first(const UiaElement& element, std::int32_t scope,
                                             const UiaCondition& condition) = 0;
    // GetCurrentPatternAs(UIA_TextPattern2Id / UIA_TextPatternId).
    virtual SysResult<UiaTextPattern> text_pattern2(const UiaElement& element) = 0;
    virtual SysResult<UiaTextPattern> text_pattern(const UiaElement& element) = 0;
    virtual SysResult<Pid> process_id(const UiaElement& element) = 0;                      // get_CurrentProcessId
    virtual SysResult<std::int32_t> control_type(const UiaElement& element) = 0;           // get_CurrentControlType
    virtual SysResult<std::u16string> localized_control_type(const UiaElement& element) = 0;
    virtual SysResult<std::u16string> name(const UiaElement& element) = 0;                 // get_CurrentName
    virtual SysResult<std::u16string> automation_id(const UiaElement& element) = 0;        // get_CurrentAutomationId
    virtual SysResult<bool> is_password(const UiaElement& element) = 0;                    // get_CurrentIsPassword
    virtual SysResult<Rect> bounding_rectangle(const UiaElement& element) = 0;

    // IUIAutomationTextPattern(2).
    virtual SysResult<UiaRange> caret_range(const UiaTextPattern& pattern2) = 0;  // GetCaretRange
    virtual SysResult<UiaRangeArray> selection(const UiaTextPattern& pattern) = 0;  // GetSelection
    virtual SysResult<UiaRange> range_from_child(const UiaTextPattern& pattern, const UiaElement& child) = 0;
    virtual SysResult<UiaRange> document_range(const UiaTextPattern& pattern) = 0;  // get_DocumentRange

    // IUIAutomationTextRangeArray.
    virtual SysResult<std::int32_t> length(const UiaRangeArray& array) = 0;  // get_Length
    virtual SysResult<UiaRange> element(const UiaRangeArray& array, std::int32_t index) = 0;  // GetElement

    // IUIAutomationTextRange.
    virtual SysResult<UiaRange> clone(const UiaRange& range) = 0;
    // CompareEndpoints: negative, 0 or positive.
    virtual SysResult<std::int32_t> compare_endpoints(const UiaRange& range, UiaEndpoint endpoint,
                                                      const UiaRange& target, UiaEndpoint target_endpoint) = 0;
    virtual SysStatus move_endpoint_by_range(const UiaRange& range, UiaEndpoint endpoint, const UiaRange& target,
                                             UiaEndpoint target_endpoint) = 0;
    // MoveEndpointByUnit: the units actually moved.
    virtual SysResult<std::int32_t> move_endpoint_by_unit(const UiaRange& range, UiaEndpoint endpoint,
                                                          UiaTextUnit unit, std::int32_t count) = 0;
    // GetText(max_length; -1 for all).
    virtual SysResult<std::u16string> text(const UiaRange& range, std::int32_t max_length) = 0;
};

class Uia {
public:
    virtual ~Uia() = default;

    // CoInitializeEx(COINIT_MULTITHREADED) (result ignored, never left), CoCreateInstance
    // of CUIAutomation (CLSCTX_INPROC_SERVER); with `timeout_ms` not 0, IUIAutomation2's
    // connection and transaction time-outs (their failures ignored). Drop every handle
    // before the session.
    virtual SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t timeout_ms) = 0;
};

}  // namespace vl::sys
