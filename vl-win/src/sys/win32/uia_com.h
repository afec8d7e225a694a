// The UI Automation client interfaces the runtime calls, declared here because MinGW's
// uiautomationclient.h has none of them. Each is an abstract struct over IUnknown whose
// methods follow the documented interface order up to the last one called: a method
// that is not called stands as a placeholder so that every later one keeps its slot.
// The number after each method is its vtable slot (IUnknown takes 0 to 2). A wrong slot
// compiles and calls another method, so keep every list in step with the interface
// definition when adding a call.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

namespace vl::sys::com {

struct IUIAutomationElement;
struct IUIAutomationTreeWalker;
struct IUIAutomationCondition;
struct IUIAutomationTextRange;
struct IUIAutomationTextRangeArray;

// CLSID_CUIAutomation and the interface identifiers.
inline constexpr GUID kClsidCUIAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
inline constexpr GUID kIidIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
inline constexpr GUID kIidIUIAutomation2 = {0x34723aff, 0x0c9d, 0x49d0, {0x98, 0x96, 0x7a, 0xb5, 0x2d, 0xf8, 0xcd, 0x8a}};
inline constexpr GUID kIidIUIAutomationElement = {0xd22108aa, 0x8ac5, 0x49a5, {0x83, 0x7b, 0x37, 0xbb, 0xb3, 0xd7, 0x59, 0x1e}};
inline constexpr GUID kIidIUIAutomationTreeWalker = {0x4042c624, 0x389c, 0x4afc, {0xa6, 0x30, 0x9d, 0xf8, 0x54, 0xa5, 0x41, 0xfc}};
inline constexpr GUID kIidIUIAutomationTextPattern = {0x32eba289, 0x3583, 0x42c9, {0x9c, 0x59, 0x3b, 0x6d, 0x9a, 0x1e, 0x9b, 0x6a}};
inline constexpr GUID kIidIUIAutomationTextPattern2 = {0x506a921a, 0xfcc9, 0x409f, {0xb2, 0x3b, 0x37, 0xeb, 0x74, 0x10, 0x68, 0x72}};
inline constexpr GUID kIidIUIAutomationTextRange = {0xa543cc6a, 0xf4ae, 0x494b, {0x82, 0x39, 0xc8, 0x14, 0x48, 0x11, 0x87, 0xa8}};
inline constexpr GUID kIidIUIAutomationTextRangeArray = {0xce4ae76a, 0xe717, 0x4c98, {0x81, 0xea, 0x47, 0x37, 0x1d, 0x02, 0x8e, 0xb6}};

// Placeholder of a method that is not called.
#define VL_UIA_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

struct IUIAutomation : IUnknown {
    VL_UIA_SLOT(CompareElements);                 // 3
    VL_UIA_SLOT(CompareRuntimeIds);               // 4
    VL_UIA_SLOT(GetRootElement);                  // 5
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(void* hwnd, IUIAutomationElement** element) = 0;  // 6
    VL_UIA_SLOT(ElementFromPoint);                // 7
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(IUIAutomationElement** element) = 0;  // 8
    VL_UIA_SLOT(GetRootElementBuildCache);        // 9
    VL_UIA_SLOT(ElementFromHandleBuildCache);     // 10
    VL_UIA_SLOT(ElementFromPointBuildCache);      // 11
    VL_UIA_SLOT(GetFocusedElementBuildCache);     // 12
    VL_UIA_SLOT(CreateTreeWalker);                // 13
    virtual HRESULT STDMETHODCALLTYPE get_ControlViewWalker(IUIAutomationTreeWalker** walker) = 0;  // 14
    VL_UIA_SLOT(get_ContentViewWalker);           // 15
    virtual HRESULT STDMETHODCALLTYPE get_RawViewWalker(IUIAutomationTreeWalker** walker) = 0;  // 16
    VL_UIA_SLOT(get_RawViewCondition);            // 17
    VL_UIA_SLOT(get_ControlViewCondition);        // 18
    VL_UIA_SLOT(get_ContentViewCondition);        // 19
    VL_UIA_SLOT(CreateCacheRequest);              // 20
    VL_UIA_SLOT(CreateTrueCondition);             // 21
    VL_UIA_SLOT(CreateFalseCondition);            // 22
    virtual HRESULT STDMETHODCALLTYPE CreatePropertyCondition(int property, VARIANT value,
                                                              IUIAutomationCondition** condition) = 0;  // 23
    VL_UIA_SLOT(CreatePropertyConditionEx);       // 24
    VL_UIA_SLOT(CreateAndCondition);              // 25
    VL_UIA_SLOT(CreateAndConditionFromArray);     // 26
    VL_UIA_SLOT(CreateAndConditionFromNativeArray);  // 27
    VL_UIA_SLOT(CreateOrCondition);               // 28
    VL_UIA_SLOT(CreateOrConditionFromArray);      // 29
    VL_UIA_SLOT(CreateOrConditionFromNativeArray);   // 30
    VL_UIA_SLOT(CreateNotCondition);              // 31
    VL_UIA_SLOT(AddAutomationEventHandler);       // 32
    VL_UIA_SLOT(RemoveAutomationEventHandler);    // 33
    VL_UIA_SLOT(AddPropertyChangedEventHandlerNativeArray);  // 34
    VL_UIA_SLOT(AddPropertyChangedEventHandler);  // 35
    VL_UIA_SLOT(RemovePropertyChangedEventHandler);  // 36
    VL_UIA_SLOT(AddStructureChangedEventHandler); // 37
    VL_UIA_SLOT(RemoveStructureChangedEventHandler);  // 38
    VL_UIA_SLOT(AddFocusChangedEventHandler);     // 39
    VL_UIA_SLOT(RemoveFocusChangedEventHandler);  // 40
    VL_UIA_SLOT(RemoveAllEventHandlers);          // 41
    VL_UIA_SLOT(IntNativeArrayToSafeArray);       // 42
    VL_UIA_SLOT(IntSafeArrayToNativeArray);       // 43
    VL_UIA_SLOT(RectToVariant);                   // 44
    VL_UIA_SLOT(VariantToRect);                   // 45
    VL_UIA_SLOT(SafeArrayToRectNativeArray);      // 46
    VL_UIA_SLOT(CreateProxyFactoryEntry);         // 47
    VL_UIA_SLOT(get_ProxyFactoryMapping);         // 48
    VL_UIA_SLOT(GetPropertyProgrammaticName);     // 49
    VL_UIA_SLOT(GetPatternProgrammaticName);      // 50
    VL_UIA_SLOT(PollForPotentialSupportedPatterns);    // 51
    VL_UIA_SLOT(PollForPotentialSupportedProperties);  // 52
    VL_UIA_SLOT(CheckNotSupported);               // 53
    VL_UIA_SLOT(get_ReservedNotSupportedValue);   // 54
    VL_UIA_SLOT(get_ReservedMixedAttributeValue); // 55
    VL_UIA_SLOT(ElementFromIAccessible);          // 56
    VL_UIA_SLOT(ElementFromIAccessibleBuildCache);  // 57
};

// Its slots follow every one of IUIAutomation's.
struct IUIAutomation2 : IUIAutomation {
    VL_UIA_SLOT(get_AutoSetFocus);                // 58
    VL_UIA_SLOT(put_AutoSetFocus);                // 59
    VL_UIA_SLOT(get_ConnectionTimeout);           // 60
    virtual HRESULT STDMETHODCALLTYPE put_ConnectionTimeout(DWORD timeout) = 0;  // 61
    VL_UIA_SLOT(get_TransactionTimeout);          // 62
    virtual HRESULT STDMETHODCALLTYPE put_TransactionTimeout(DWORD timeout) = 0;  // 63
};

struct IUIAutomationElement : IUnknown {
    VL_UIA_SLOT(SetFocus);                        // 3
    VL_UIA_SLOT(GetRuntimeId);                    // 4
    virtual HRESULT STDMETHODCALLTYPE FindFirst(int scope, IUIAutomationCondition* condition,
                                                IUIAutomationElement** found) = 0;  // 5
    VL_UIA_SLOT(FindAll);                         // 6
    VL_UIA_SLOT(FindFirstBuildCache);             // 7
    VL_UIA_SLOT(FindAllBuildCache);               // 8
    VL_UIA_SLOT(BuildUpdatedCache);               // 9
    VL_UIA_SLOT(GetCurrentPropertyValue);         // 10
    VL_UIA_SLOT(GetCurrentPropertyValueEx);       // 11
    VL_UIA_SLOT(GetCachedPropertyValue);          // 12
    VL_UIA_SLOT(GetCachedPropertyValueEx);        // 13
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int pattern, REFIID riid, void** object) = 0;  // 14
    VL_UIA_SLOT(GetCachedPatternAs);              // 15
    VL_UIA_SLOT(GetCurrentPattern);               // 16
    VL_UIA_SLOT(GetCachedPattern);                // 17
    VL_UIA_SLOT(GetCachedParent);                 // 18
    VL_UIA_SLOT(GetCachedChildren);               // 19
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* value) = 0;              // 20
    virtual HRESULT STDMETHODCALLTYPE get_CurrentControlType(int* value) = 0;            // 21
    virtual HRESULT STDMETHODCALLTYPE get_CurrentLocalizedControlType(BSTR* value) = 0;  // 22
    virtual HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR* value) = 0;                  // 23
    VL_UIA_SLOT(get_CurrentAcceleratorKey);       // 24
    VL_UIA_SLOT(get_CurrentAccessKey);            // 25
    VL_UIA_SLOT(get_CurrentHasKeyboardFocus);     // 26
    VL_UIA_SLOT(get_CurrentIsKeyboardFocusable);  // 27
    VL_UIA_SLOT(get_CurrentIsEnabled);            // 28
    virtual HRESULT STDMETHODCALLTYPE get_CurrentAutomationId(BSTR* value) = 0;          // 29
    VL_UIA_SLOT(get_CurrentClassName);            // 30
    VL_UIA_SLOT(get_CurrentHelpText);             // 31
    VL_UIA_SLOT(get_CurrentCulture);              // 32
    VL_UIA_SLOT(get_CurrentIsControlElement);     // 33
    VL_UIA_SLOT(get_CurrentIsContentElement);     // 34
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsPassword(BOOL* value) = 0;            // 35
    VL_UIA_SLOT(get_CurrentNativeWindowHandle);   // 36
    VL_UIA_SLOT(get_CurrentItemType);             // 37
    VL_UIA_SLOT(get_CurrentIsOffscreen);          // 38
    VL_UIA_SLOT(get_CurrentOrientation);          // 39
    VL_UIA_SLOT(get_CurrentFrameworkId);          // 40
    VL_UIA_SLOT(get_CurrentIsRequiredForForm);    // 41
    VL_UIA_SLOT(get_CurrentItemStatus);           // 42
    virtual HRESULT STDMETHODCALLTYPE get_CurrentBoundingRectangle(RECT* value) = 0;     // 43
};

struct IUIAutomationTreeWalker : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParentElement(IUIAutomationElement* element,
                                                       IUIAutomationElement** parent) = 0;  // 3
};

// No methods of its own.
struct IUIAutomationCondition : IUnknown {};

struct IUIAutomationTextPattern : IUnknown {
    VL_UIA_SLOT(RangeFromPoint);                  // 3
    virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IUIAutomationElement* child,
                                                     IUIAutomationTextRange** range) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE GetSelection(IUIAutomationTextRangeArray** ranges) = 0;  // 5
    VL_UIA_SLOT(GetVisibleRanges);                // 6
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(IUIAutomationTextRange** range) = 0;  // 7
    VL_UIA_SLOT(get_SupportedTextSelection);      // 8
};

struct IUIAutomationTextPattern2 : IUIAutomationTextPattern {
    VL_UIA_SLOT(RangeFromAnnotation);             // 9
    virtual HRESULT STDMETHODCALLTYPE GetCaretRange(BOOL* is_active, IUIAutomationTextRange** range) = 0;  // 10
};

struct IUIAutomationTextRangeArray : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Length(int* length) = 0;                                  // 3
    virtual HRESULT STDMETHODCALLTYPE GetElement(int index, IUIAutomationTextRange** element) = 0;  // 4
};

struct IUIAutomationTextRange : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Clone(IUIAutomationTextRange** cloned) = 0;  // 3
    VL_UIA_SLOT(Compare);                         // 4
    virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(int endpoint, IUIAutomationTextRange* target,
                                                       int target_endpoint, int* value) = 0;  // 5
    VL_UIA_SLOT(ExpandToEnclosingUnit);           // 6
    VL_UIA_SLOT(FindAttribute);                   // 7
    VL_UIA_SLOT(FindText);                        // 8
    VL_UIA_SLOT(GetAttributeValue);               // 9
    VL_UIA_SLOT(GetBoundingRectangles);           // 10
    VL_UIA_SLOT(GetEnclosingElement);             // 11
    virtual HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* text) = 0;  // 12
    VL_UIA_SLOT(Move);                            // 13
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(int endpoint, int unit, int count, int* moved) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(int endpoint, IUIAutomationTextRange* target,
                                                          int target_endpoint) = 0;  // 15
};

#undef VL_UIA_SLOT

}  // namespace vl::sys::com
