// UI Automation through the real automation object: one COM call per operation; every
// interface a handle holds is released when the handle is dropped.
#include "vl-win/src/sys/win32/uia_com.h"
#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

using namespace com;

// The error of a failed call: the system's message for the HRESULT, when it has one.
SysError hr_error(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    wchar_t buf[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, 512,
                             nullptr);
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
    return SysError{code, std::u16string(reinterpret_cast<const char16_t*>(buf), n)};
}

template <class I>
struct ComObj final : UiaObject {
    explicit ComObj(I* p, bool two = false) : ptr(p), pattern2(two) {}
    ~ComObj() override {
        if (ptr) ptr->Release();
    }
    ComObj(const ComObj&) = delete;
    ComObj& operator=(const ComObj&) = delete;
    I* ptr;
    bool pattern2;
};

template <class I, class Tag>
I* com_of(const UiaHandle<Tag>& h) {
    auto* o = dynamic_cast<const ComObj<I>*>(h.get());
    return o ? o->ptr : nullptr;
}

template <class Handle, class I>
SysResult<Handle> wrap(HRESULT hr, I* p, bool two = false) {
    if (FAILED(hr)) {
        if (p) p->Release();
        return hr_error(hr);
    }
    if (!p) return uia_no_object();
    return Handle(std::make_unique<ComObj<I>>(p, two));
}

std::u16string take_bstr(BSTR s) {
    std::u16string out;
    if (s) {
        out.assign(reinterpret_cast<const char16_t*>(s), SysStringLen(s));
        SysFreeString(s);
    }
    return out;
}

SysError bad_handle() { return hr_error(E_INVALIDARG); }

class Win32UiaSession final : public UiaSession {
public:
    explicit Win32UiaSession(IUIAutomation* uia) : uia_(uia) {}
    ~Win32UiaSession() override { uia_->Release(); }
    Win32UiaSession(const Win32UiaSession&) = delete;
    Win32UiaSession& operator=(const Win32UiaSession&) = delete;

    SysResult<UiaElement> focused_element() override {
        IUIAutomationElement* e = nullptr;
        const HRESULT hr = uia_->GetFocusedElement(&e);
        return wrap<UiaElement>(hr, e);
    }
    SysResult<UiaElement> element_from_handle(Hwnd window) override {
        IUIAutomationElement* e = nullptr;
        const HRESULT hr = uia_->ElementFromHandle(reinterpret_cast<void*>(window), &e);
        return wrap<UiaElement>(hr, e);
    }
    SysResult<UiaWalker> raw_view_walker() override {
        IUIAutomationTreeWalker* w = nullptr;
        const HRESULT hr = uia_->get_RawViewWalker(&w);
        return wrap<UiaWalker>(hr, w);
    }
    SysResult<UiaWalker> control_view_walker() override {
        IUIAutomationTreeWalker* w = nullptr;
        const HRESULT hr = uia_->get_ControlViewWalker(&w);
        return wrap<UiaWalker>(hr, w);
    }
    SysResult<UiaCondition> property_condition_i4(std::int32_t property, std::int32_t value) override {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        IUIAutomationCondition* c = nullptr;
        const HRESULT hr = uia_->CreatePropertyCondition(property, v, &c);
        return wrap<UiaCondition>(hr, c);
    }
    SysResult<UiaCondition> property_condition_bool(std::int32_t property, bool value) override {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        IUIAutomationCondition* c = nullptr;
        const HRESULT hr = uia_->CreatePropertyCondition(property, v, &c);
        return wrap<UiaCondition>(hr, c);
    }
    SysResult<UiaElement> parent(const UiaWalker& walker, const UiaElement& element) override {
        auto* w = com_of<IUIAutomationTreeWalker>(walker);
        auto* e = com_of<IUIAutomationElement>(element);
        if (!w || !e) return bad_handle();
        IUIAutomationElement* p = nullptr;
        const HRESULT hr = w->GetParentElement(e, &p);
        return wrap<UiaElement>(hr, p);
    }
    SysResult<UiaElement> find_first(const UiaElement& element, std::int32_t scope,
                                     const UiaCondition& condition) override {
        auto* e = com_of<IUIAutomationElement>(element);
        auto* c = com_of<IUIAutomationCondition>(condition);
        if (!e || !c) return bad_handle();
        IUIAutomationElement* found = nullptr;
        const HRESULT hr = e->FindFirst(scope, c, &found);
        return wrap<UiaElement>(hr, found);
    }
    SysResult<UiaTextPattern> text_pattern2(const UiaElement& element) override {
        auto* e = com_of<IUIAutomationElement>(element);
        if (!e) return bad_handle();
        void* p = nullptr;
        const HRESULT hr = e->GetCurrentPatternAs(kUiaTextPattern2Id, kIidIUIAutomationTextPattern2, &p);
        // The pattern object is handed out as IUIAutomationTextPattern2, whose first part
        // is IUIAutomationTextPattern.
        return wrap<UiaTextPattern>(hr, static_cast<IUIAutomationTextPattern*>(static_cast<IUIAutomationTextPattern2*>(p)),
                                    true);
    }
    SysResult<UiaTextPattern> text_pattern(const UiaElement& element) override {
        auto* e = com_of<IUIAutomationElement>(element);
        if (!e) return bad_handle();
        void* p = nullptr;
        const HRESULT hr = e->GetCurrentPatternAs(kUiaTextPatternId, kIidIUIAutomationTextPattern, &p);
        return wrap<UiaTextPattern>(hr, static_cast<IUIAutomationTextPattern*>(p));
    }
    SysResult<Pid> process_id(const UiaElement& element) override {
        return get<Pid>(element, [](IUIAutomationElement* e, Pid& out) {
            int v = 0;
            const HRESULT hr = e->get_CurrentProcessId(&v);
            out = static_cast<Pid>(v);
            return hr;
        });
    }
    SysResult<std::int32_t> control_type(const UiaElement& element) override {
        return get<std::int32_t>(element, [](IUIAutomationElement* e, std::int32_t& out) {
            int v = 0;
            const HRESULT hr = e->get_CurrentControlType(&v);
            out = v;
            return hr;
        });
    }
    SysResult<std::u16string> localized_control_type(const UiaElement& element) override {
        return text_property(element, &IUIAutomationElement::get_CurrentLocalizedControlType);
    }
    SysResult<std::u16string> name(const UiaElement& element) override {
        return text_property(element, &IUIAutomationElement::get_CurrentName);
    }
    SysResult<std::u16string> automation_id(const UiaElement& element) override {
        return text_property(element, &IUIAutomationElement::get_CurrentAutomationId);
    }
    SysResult<bool> is_password(const UiaElement& element) override {
        return get<bool>(element, [](IUIAutomationElement* e, bool& out) {
            BOOL v = FALSE;
            const HRESULT hr = e->get_CurrentIsPassword(&v);
            out = v != FALSE;
            return hr;
        });
    }
    SysResult<Rect> bounding_rectangle(const UiaElement& element) override {
        return get<Rect>(element, [](IUIAutomationElement* e, Rect& out) {
            RECT r{};
            const HRESULT hr = e->get_CurrentBoundingRectangle(&r);
            out = Rect{r.left, r.top, r.right, r.bottom};
            return hr;
        });
    }

    SysResult<UiaRange> caret_range(const UiaTextPattern& pattern2) override {
        auto* o = dynamic_cast<const ComObj<IUIAutomationTextPattern>*>(pattern2.get());
        if (!o || !o->pattern2) return bad_handle();
        BOOL active = FALSE;
        IUIAutomationTextRange* r = nullptr;
        const HRESULT hr = static_cast<IUIAutomationTextPattern2*>(o->ptr)->GetCaretRange(&active, &r);
        return wrap<UiaRange>(hr, r);
    }
    SysResult<UiaRangeArray> selection(const UiaTextPattern& pattern) override {
        auto* p = com_of<IUIAutomationTextPattern>(pattern);
        if (!p) return bad_handle();
        IUIAutomationTextRangeArray* a = nullptr;
        const HRESULT hr = p->GetSelection(&a);
        return wrap<UiaRangeArray>(hr, a);
    }
    SysResult<UiaRange> range_from_child(const UiaTextPattern& pattern, const UiaElement& child) override {
        auto* p = com_of<IUIAutomationTextPattern>(pattern);
        auto* e = com_of<IUIAutomationElement>(child);
        if (!p || !e) return bad_handle();
        IUIAutomationTextRange* r = nullptr;
        const HRESULT hr = p->RangeFromChild(e, &r);
        return wrap<UiaRange>(hr, r);
    }
    SysResult<UiaRange> document_range(const UiaTextPattern& pattern) override {
        auto* p = com_of<IUIAutomationTextPattern>(pattern);
        if (!p) return bad_handle();
        IUIAutomationTextRange* r = nullptr;
        const HRESULT hr = p->get_DocumentRange(&r);
        return wrap<UiaRange>(hr, r);
    }
    SysResult<std::int32_t> length(const UiaRangeArray& array) override {
        auto* a = com_of<IUIAutomationTextRangeArray>(array);
        if (!a) return bad_handle();
        int n = 0;
        const HRESULT hr = a->get_Length(&n);
        if (FAILED(hr)) return hr_error(hr);
        return n;
    }
    SysResult<UiaRange> element(const UiaRangeArray& array, std::int32_t index) override {
        auto* a = com_of<IUIAutomationTextRangeArray>(array);
        if (!a) return bad_handle();
        IUIAutomationTextRange* r = nullptr;
        const HRESULT hr = a->GetElement(index, &r);
        return wrap<UiaRange>(hr, r);
    }
    SysResult<UiaRange> clone(const UiaRange& range) override {
        auto* r = com_of<IUIAutomationTextRange>(range);
        if (!r) return bad_handle();
        IUIAutomationTextRange* c = nullptr;
        const HRESULT hr = r->Clone(&c);
        return wrap<UiaRange>(hr, c);
    }
    SysResult<std::int32_t> compare_endpoints(const UiaRange& range, UiaEndpoint endpoint, const UiaRange& target,
                                              UiaEndpoint target_endpoint) override {
        auto* r = com_of<IUIAutomationTextRange>(range);
        auto* t = com_of<IUIAutomationTextRange>(target);
        if (!r || !t) return bad_handle();
        int v = 0;
        const HRESULT hr = r->CompareEndpoints(static_cast<int>(endpoint), t, static_cast<int>(target_endpoint), &v);
        if (FAILED(hr)) return hr_error(hr);
        return v;
    }
    SysStatus move_endpoint_by_range(const UiaRange& range, UiaEndpoint endpoint, const UiaRange& target,
                                     UiaEndpoint target_endpoint) override {
        auto* r = com_of<IUIAutomationTextRange>(range);
        auto* t = com_of<IUIAutomationTextRange>(target);
        if (!r || !t) return bad_handle();
        const HRESULT hr = r->MoveEndpointByRange(static_cast<int>(endpoint), t, static_cast<int>(target_endpoint));
        if (FAILED(hr)) return hr_error(hr);
        return {};
    }
    SysResult<std::int32_t> move_endpoint_by_unit(const UiaRange& range, UiaEndpoint endpoint, UiaTextUnit unit,
                                                  std::int32_t count) override {
        auto* r = com_of<IUIAutomationTextRange>(range);
        if (!r) return bad_handle();
        int moved = 0;
        const HRESULT hr = r->MoveEndpointByUnit(static_cast<int>(endpoint), static_cast<int>(unit), count, &moved);
        if (FAILED(hr)) return hr_error(hr);
        return moved;
    }
    SysResult<std::u16string> text(const UiaRange& range, std::int32_t max_length) override {
        auto* r = com_of<IUIAutomationTextRange>(range);
        if (!r) return bad_handle();
        BSTR s = nullptr;
        const HRESULT hr = r->GetText(max_length, &s);
        if (FAILED(hr)) {
            if (s) SysFreeString(s);
            return hr_error(hr);
        }
        return take_bstr(s);
    }

private:
    template <class T, class Call>
    SysResult<T> get(const UiaElement& element, Call call) {
        auto* e = com_of<IUIAutomationElement>(element);
        if (!e) return bad_handle();
        T out{};
        const HRESULT hr = call(e, out);
        if (FAILED(hr)) return hr_error(hr);
        return out;
    }

    SysResult<std::u16string> text_property(const UiaElement& element,
                                            HRESULT (STDMETHODCALLTYPE IUIAutomationElement::*getter)(BSTR*)) {
        auto* e = com_of<IUIAutomationElement>(element);
        if (!e) return bad_handle();
        BSTR s = nullptr;
        const HRESULT hr = (e->*getter)(&s);
        if (FAILED(hr)) {
            if (s) SysFreeString(s);
            return hr_error(hr);
        }
        return take_bstr(s);
    }

    IUIAutomation* uia_;
};

class Win32Uia final : public Uia {
public:
    SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t timeout_ms) override {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // the apartment is never left
        IUIAutomation* uia = nullptr;
        const HRESULT hr = CoCreateInstance(kClsidCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidIUIAutomation,
                                            reinterpret_cast<void**>(&uia));
        if (FAILED(hr)) {
            if (uia) uia->Release();
            return hr_error(hr);
        }
        if (!uia) return uia_no_object();
        if (timeout_ms != 0) {
            IUIAutomation2* two = nullptr;
            if (SUCCEEDED(uia->QueryInterface(kIidIUIAutomation2, reinterpret_cast<void**>(&two))) && two) {
                (void)two->put_ConnectionTimeout(timeout_ms);
                (void)two->put_TransactionTimeout(timeout_ms);
                two->Release();
            }
        }
        return std::unique_ptr<UiaSession>(std::make_unique<Win32UiaSession>(uia));
    }
};

}  // namespace

Uia& win32_uia() {
    static Win32Uia uia;
    return uia;
}

}  // namespace vl::sys
