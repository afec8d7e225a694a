// The simulated UI Automation view: an element tree over the desktop's windows, text
// patterns over its fields, ranges as offsets into a pattern's document, injected
// failures and a per-call latency, and the monitors.
#include "vl-win/src/sys/sim/sim_uia.h"

#include <algorithm>
#include <map>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {

struct SimElementRec {
    SimElementId parent = 0;
    std::vector<SimElementId> children;
    SimElementProps props;
};

struct SimUiaTree {
    explicit SimUiaTree(SimDesktop::State& s) : view(s) {
        SimElementRec root;
        root.props.control_type = kUiaPaneControlType;
        root.props.name = u"Рабочий стол 1";
        root.props.localized_type = u"панель";
        root.props.rect = Rect{0, 0, 1920, 1080};
        elements[1] = std::move(root);
    }
    SimUiaView view;
    std::map<SimElementId, SimElementRec> elements;
    std::map<Hwnd, SimElementId> by_window;
    std::map<Hwnd, SimElementId> focus_of;  // window → the element focused inside it
    SimElementId next = 2;
    bool available = true;
    bool walker = true;
    std::map<std::string, SimUiaFailure, std::less<>> failures;
    std::chrono::microseconds latency{0};
    std::uint64_t chars_read = 0;
    std::uint64_t calls = 0;
    std::uint32_t last_timeout = 0;
};

std::shared_ptr<SimUiaTree> sim_make_uia_tree(SimDesktop::State& s) { return std::make_shared<SimUiaTree>(s); }

namespace {

using State = SimDesktop::State;

// The default transaction time-out of an automation object whose time-outs were not set.
constexpr std::uint32_t kDefaultTransactionMs = 20000;

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

SysError hr_error(std::uint32_t code) {
    switch (code) {
        case kEFail: return SysError{code, u"Unspecified error"};
        case kENotImpl: return SysError{code, u"Not implemented"};
        case kEInvalidArg: return SysError{code, u"The parameter is incorrect."};
        case kRegdbEClassNotReg: return SysError{code, u"Class not registered"};
        default: return SysError{code, {}};
    }
}

SysError not_there() { return hr_error(kUiaEElementNotAvailable); }

// The caller holds the lock.
SimElementId window_element(State& s, Hwnd h) {
    SimUiaTree& t = *s.uia_tree;
    if (auto it = t.by_window.find(h); it != t.by_window.end()) return it->second;
    const SimWindow* w = s.find(h);
    if (!w) return 0;
    const SimElementId parent = w->parent ? window_element(s, w->parent) : 1;
    if (parent == 0) return 0;
    w = s.find(h);
    SimElementProps props;
    props.window = h;
    props.rect = w->rect;
    props.name = w->title;
    if (w->parent == 0) {
        props.control_type = kUiaWindowControlType;
        props.localized_type = u"окно";
    } else if (w->field && w->field->kind != FieldKind::browser) {
        props.control_type = kUiaEditControlType;
        props.localized_type = u"поле ввода";
        props.pattern = true;
        props.text = h;
        props.is_password = (w->style & kEsPassword) != 0;
    } else {
        props.localized_type = u"панель";
    }
    const SimElementId id = t.next++;
    SimElementRec rec;
    rec.parent = parent;
    rec.props = std::move(props);
    t.elements[id] = std::move(rec);
    t.elements[parent].children.push_back(id);
    t.by_window[h] = id;
    return id;
}

SimElementRec* rec_of(State& s, SimElementId id) {
    auto it = s.uia_tree->elements.find(id);
    if (it == s.uia_tree->elements.end()) return nullptr;
    if (it->second.props.window != 0 && !s.find(it->second.props.window)) return nullptr;  // window gone
    return &it->second;
}

Hwnd nearest_window(State& s, SimElementId id) {
    while (id != 0) {
        SimElementRec* r = rec_of(s, id);
        if (!r) return 0;
        if (r->props.window) return r->props.window;
        id = r->parent;
    }
    return 0;
}

Pid element_pid(State& s, SimElementId id) {
    while (id != 0) {
        SimElementRec* r = rec_of(s, id);
        if (!r) return 0;
        if (r->props.process) return r->props.process;
        if (r->props.window) {
            const SimWindow* w = s.find(r->props.window);
            return w ? w->pid : 0;
        }
        if (r->parent == 0) return s.shell_pid;
        id = r->parent;
    }
    return 0;
}

SimElementId focused(State& s) {
    const SimWindow* fg = s.find(s.foreground);
    if (!fg) return 0;
    const SimGuiThread& thread = s.gui_threads[fg->thread];
    const Hwnd h = thread.focus && s.find(thread.focus) ? thread.focus : s.foreground;
    if (auto it = s.uia_tree->focus_of.find(h); it != s.uia_tree->focus_of.end() && rec_of(s, it->second))
        return it->second;
    return window_element(s, h);
}

bool has_focus(State& s, SimElementId id) {
    SimElementRec* r = rec_of(s, id);
    return r && (r->props.keyboard_focus || focused(s) == id);
}

bool is_within(State& s, SimElementId id, SimElementId ancestor) {
    while (id != 0) {
        if (id == ancestor) return true;
        SimElementRec* r = rec_of(s, id);
        if (!r) return false;
        id = r->parent;
    }
    return false;
}

// A pattern's document: prefix, the field's text, suffix, read without copying.
struct Doc {
    std::u16string_view a, b, c;
    std::size_t size() const { return a.size() + b.size() + c.size(); }
    char16_t at(std::size_t i) const {
        if (i < a.size()) return a[i];
        i -= a.size();
        if (i < b.size()) return b[i];
        return c[i - b.size()];
    }
    std::u16string sub(std::size_t lo, std::size_t hi) const {
        std::u16string out;
        hi = std::min(hi, size());
        if (lo >= hi) return out;
        out.reserve(hi - lo);
        auto take = [&](std::u16string_view part, std::size_t base) {
            const std::size_t from = std::max(lo, base), to = std::min(hi, base + part.size());
            if (from < to) out.append(part.substr(from - base, to - from));
        };
        take(a, 0);
        take(b, a.size());
        take(c, a.size() + b.size());
        return out;
    }
};

struct SimUiaObj final : UiaObject {
    enum Kind { element, walker, condition, pattern, range, array } kind = element;
    SimElementId el = 0;      // element, or the pattern's / range's host
    bool raw = true;          // walker
    std::int32_t property = 0;
    std::int32_t i4 = 0;
    bool is_bool = false;
    bool b = false;
    bool pattern2 = false;
    std::size_t start = 0, end = 0;  // range
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // array
};

template <class T>
std::unique_ptr<UiaObject> make_obj(SimUiaObj::Kind kind, T&& fill) {
    auto o = std::make_unique<SimUiaObj>();
    o->kind = kind;
    fill(*o);
    return o;
}

template <class Tag>
const SimUiaObj* obj_of(const UiaHandle<Tag>& h, SimUiaObj::Kind kind) {
    auto* o = dynamic_cast<const SimUiaObj*>(h.get());
    return o && o->kind == kind ? o : nullptr;
}

class SimUiaSession final : public UiaSession {
public:
    SimUiaSession(State& s, std::uint32_t timeout) : s_(s), timeout_(timeout ? timeout : kDefaultTransactionMs) {}

    SysResult<UiaElement> focused_element() override {
        auto lock = begin("GetFocusedElement");
        if (!lock) return lock.error();
        const SimElementId id = focused(s_);
        if (id == 0) return not_there();
        return element_handle(id);
    }

    SysResult<UiaElement> element_from_handle(Hwnd window) override {
        auto lock = begin("ElementFromHandle");
        if (!lock) return lock.error();
        const SimElementId id = window_element(s_, window);
        if (id == 0) return hr_error(kEInvalidArg);
        return element_handle(id);
    }

    SysResult<UiaWalker> raw_view_walker() override { return walker("get_RawViewWalker", true); }
    SysResult<UiaWalker> control_view_walker() override { return walker("get_ControlViewWalker", false); }

    SysResult<UiaCondition> property_condition_i4(std::int32_t property, std::int32_t value) override {
        auto lock = begin("CreatePropertyCondition");
        if (!lock) return lock.error();
        return UiaCondition(make_obj(SimUiaObj::condition, [&](SimUiaObj& o) {
            o.property = property;
            o.i4 = value;
        }));
    }

    SysResult<UiaCondition> property_condition_bool(std::int32_t property, bool value) override {
        auto lock = begin("CreatePropertyCondition");
        if (!lock) return lock.error();
        return UiaCondition(make_obj(SimUiaObj::condition, [&](SimUiaObj& o) {
            o.property = property;
            o.is_bool = true;
            o.b = value;
        }));
    }

    SysResult<UiaElement> parent(const UiaWalker& walker, const UiaElement& element) override {
        auto lock = begin("GetParentElement");
        if (!lock) return lock.error();
        const SimUiaObj* w = obj_of(walker, SimUiaObj::walker);
        SimElementRec* r = rec(element);
        if (!w || !r) return r ? hr_error(kEInvalidArg) : not_there();
        SimElementId p = r->parent;
        while (p != 0 && !w->raw) {
            SimElementRec* pr = rec_of(s_, p);
            if (!pr) return not_there();
            if (pr->props.control_element) break;
            p = pr->parent;
        }
        if (p == 0) return uia_no_object();
        return element_handle(p);
    }

    SysResult<UiaElement> find_first(const UiaElement& element, std::int32_t scope,
                                     const UiaCondition& condition) override {
        auto lock = begin("FindFirst");
        if (!lock) return lock.error();
        const SimUiaObj* c = obj_of(condition, SimUiaObj::condition);
        SimElementRec* r = rec(element);
        if (!c || scope != kTreeScopeDescendants) return hr_error(kEInvalidArg);
        if (!r) return not_there();
        std::vector<SimElementId> stack(r->children.rbegin(), r->children.rend());
        while (!stack.empty()) {
            const SimElementId id = stack.back();
            stack.pop_back();
            SimElementRec* x = rec_of(s_, id);
            if (!x) continue;
            bool match = false;
            if (c->property == kUiaControlTypePropertyId && !c->is_bool) match = x->props.control_type == c->i4;
            if (c->property == kUiaHasKeyboardFocusPropertyId && c->is_bool) match = has_focus(s_, id) == c->b;
            if (match) return element_handle(id);
            stack.insert(stack.end(), x->children.rbegin(), x->children.rend());
        }
        return uia_no_object();
    }

    SysResult<UiaTextPattern> text_pattern2(const UiaElement& element) override { return pattern(element, true); }
    SysResult<UiaTextPattern> text_pattern(const UiaElement& element) override { return pattern(element, false); }

    SysResult<Pid> process_id(const UiaElement& element) override {
        auto lock = begin("get_CurrentProcessId");
        if (!lock) return lock.error();
        if (!rec(element)) return not_there();
        return element_pid(s_, obj_of(element, SimUiaObj::element)->el);
    }

    SysResult<std::int32_t> control_type(const UiaElement& element) override {
        return property<std::int32_t>(element, "get_CurrentControlType",
                                      [](const SimElementProps& sp) -> SysResult<std::int32_t> { return sp.control_type; });
    }
    SysResult<std::u16string> localized_control_type(const UiaElement& element) override {
        return property<std::u16string>(element, "get_CurrentLocalizedControlType",
                                        [](const SimElementProps& sp) -> SysResult<std::u16string> {
                                            return sp.localized_type;
                                        });
    }
    SysResult<std::u16string> name(const UiaElement& element) override {
        return property<std::u16string>(element, "get_CurrentName",
                                        [](const SimElementProps& sp) -> SysResult<std::u16string> {
                                            if (sp.name_fails) return hr_error(kENotImpl);
                                            return sp.name;
                                        });
    }
    SysResult<std::u16string> automation_id(const UiaElement& element) override {
        return property<std::u16string>(element, "get_CurrentAutomationId",
                                        [](const SimElementProps& sp) -> SysResult<std::u16string> {
                                            if (sp.automation_id_fails) return hr_error(kENotImpl);
                                            return sp.automation_id;
                                        });
    }
    SysResult<bool> is_password(const UiaElement& element) override {
        return property<bool>(element, "get_CurrentIsPassword", [](const SimElementProps& sp) -> SysResult<bool> {
            if (!sp.is_password) return hr_error(kENotImpl);
            return *sp.is_password;
        });
    }
    SysResult<Rect> bounding_rectangle(const UiaElement& element) override {
        return property<Rect>(element, "get_CurrentBoundingRectangle",
                              [](const SimElementProps& sp) -> SysResult<Rect> { return sp.rect; });
    }

    SysResult<UiaRange> caret_range(const UiaTextPattern& pattern2) override {
        auto lock = begin("GetCaretRange");
        if (!lock) return lock.error();
        const SimUiaObj* p = obj_of(pattern2, SimUiaObj::pattern);
        if (!p || !p->pattern2) return hr_error(kEInvalidArg);
        SimElementRec* r = rec_of(s_, p->el);
        if (!r) return not_there();
        const std::size_t c = caret(*r, false).second;
        return range_handle(p->el, c, c);
    }

    SysResult<UiaRangeArray> selection(const UiaTextPattern& pattern) override {
        auto lock = begin("GetSelection");
        if (!lock) return lock.error();
        const SimUiaObj* p = obj_of(pattern, SimUiaObj::pattern);
        if (!p) return hr_error(kEInvalidArg);
        SimElementRec* r = rec_of(s_, p->el);
        if (!r) return not_there();
        const auto sel = caret(*r, true);
        const SimElementId host = p->el;
        const std::int32_t n = std::max(0, r->props.selections);
        return UiaRangeArray(make_obj(SimUiaObj::array, [&](SimUiaObj& o) {
            o.el = host;
            o.ranges.assign(static_cast<std::size_t>(n), sel);
        }));
    }

    SysResult<UiaRange> range_from_child(const UiaTextPattern& pattern, const UiaElement& child) override {
        auto lock = begin("RangeFromChild");
        if (!lock) return lock.error();
        const SimUiaObj* p = obj_of(pattern, SimUiaObj::pattern);
        const SimUiaObj* c = obj_of(child, SimUiaObj::element);
        if (!p || !c) return hr_error(kEInvalidArg);
        SimElementRec* host = rec_of(s_, p->el);
        SimElementRec* cr = rec_of(s_, c->el);
        if (!host || !cr) return not_there();
        if (!host->props.range_from_child) return hr_error(kENotImpl);
        if (!is_within(s_, c->el, p->el)) return hr_error(kEInvalidArg);
        const Doc d = doc(host->props);
        if (host->props.text != 0 && cr->props.text == host->props.text)
            return range_handle(p->el, d.a.size(), d.a.size() + d.b.size());
        if (c->el == p->el) return range_handle(p->el, 0, d.size());
        return hr_error(kEInvalidArg);
    }

    SysResult<UiaRange> document_range(const UiaTextPattern& pattern) override {
        auto lock = begin("get_DocumentRange");
        if (!lock) return lock.error();
        const SimUiaObj* p = obj_of(pattern, SimUiaObj::pattern);
        if (!p) return hr_error(kEInvalidArg);
        SimElementRec* host = rec_of(s_, p->el);
        if (!host) return not_there();
        if (!host->props.document_range) return hr_error(kENotImpl);
        return range_handle(p->el, 0, doc(host->props).size());
    }

    SysResult<std::int32_t> length(const UiaRangeArray& array) override {
        auto lock = begin("get_Length");
        if (!lock) return lock.error();
        const SimUiaObj* a = obj_of(array, SimUiaObj::array);
        if (!a) return hr_error(kEInvalidArg);
        return static_cast<std::int32_t>(a->ranges.size());
    }

    SysResult<UiaRange> element(const UiaRangeArray& array, std::int32_t index) override {
        auto lock = begin("GetElement");
        if (!lock) return lock.error();
        const SimUiaObj* a = obj_of(array, SimUiaObj::array);
        if (!a || index < 0 || static_cast<std::size_t>(index) >= a->ranges.size()) return hr_error(kEInvalidArg);
        const auto [lo, hi] = a->ranges[static_cast<std::size_t>(index)];
        return range_handle(a->el, lo, hi);
    }

    SysResult<UiaRange> clone(const UiaRange& range) override {
        auto lock = begin("Clone");
        if (!lock) return lock.error();
        const SimUiaObj* r = obj_of(range, SimUiaObj::range);
        if (!r) return hr_error(kEInvalidArg);
        return range_handle(r->el, r->start, r->end);
    }

    SysResult<std::int32_t> compare_endpoints(const UiaRange& range, UiaEndpoint endpoint, const UiaRange& target,
                                              UiaEndpoint target_endpoint) override {
        auto lock = begin("CompareEndpoints");
        if (!lock) return lock.error();
        const SimUiaObj* a = obj_of(range, SimUiaObj::range);
        const SimUiaObj* b = obj_of(target, SimUiaObj::range);
        if (!a || !b || a->el != b->el) return hr_error(kEInvalidArg);
        const std::size_t x = endpoint == UiaEndpoint::start ? a->start : a->end;
        const std::size_t y = target_endpoint == UiaEndpoint::start ? b->start : b->end;
        return x < y ? -1 : x > y ? 1 : 0;
    }

    SysStatus move_endpoint_by_range(const UiaRange& range, UiaEndpoint endpoint, const UiaRange& target,
                                     UiaEndpoint target_endpoint) override {
        auto lock = begin("MoveEndpointByRange");
        if (!lock) return lock.error();
        auto* a = const_cast<SimUiaObj*>(obj_of(range, SimUiaObj::range));
        const SimUiaObj* b = obj_of(target, SimUiaObj::range);
        if (!a || !b || a->el != b->el) return hr_error(kEInvalidArg);
        set_endpoint(*a, endpoint, target_endpoint == UiaEndpoint::start ? b->start : b->end);
        return {};
    }

    SysResult<std::int32_t> move_endpoint_by_unit(const UiaRange& range, UiaEndpoint endpoint, UiaTextUnit unit,
                                                  std::int32_t count) override {
        auto lock = begin("MoveEndpointByUnit");
        if (!lock) return lock.error();
        auto* a = const_cast<SimUiaObj*>(obj_of(range, SimUiaObj::range));
        if (!a) return hr_error(kEInvalidArg);
        SimElementRec* host = rec_of(s_, a->el);
        if (!host) return not_there();
        const Doc d = doc(host->props);
        std::size_t pos = std::min(endpoint == UiaEndpoint::start ? a->start : a->end, d.size());
        std::int32_t moved = 0;
        if (unit == UiaTextUnit::document) {
            if (count < 0 && pos > 0) pos = 0, moved = -1;
            if (count > 0 && pos < d.size()) pos = d.size(), moved = 1;
        } else if (unit == UiaTextUnit::character) {
            // One code point a unit, unless the provider counts UTF-16 units.
            const bool pairs = !host->props.utf16_unit;
            for (; count < 0 && pos > 0; ++count, --moved) {
                --pos;
                if (pairs && pos > 0 && is_low(d.at(pos)) && is_high(d.at(pos - 1))) --pos;
            }
            for (; count > 0 && pos < d.size(); --count, ++moved) {
                ++pos;
                if (pairs && pos < d.size() && is_low(d.at(pos)) && is_high(d.at(pos - 1))) ++pos;
            }
        } else {
            return hr_error(kENotImpl);
        }
        set_endpoint(*a, endpoint, pos);
        return moved;
    }

    SysResult<std::u16string> text(const UiaRange& range, std::int32_t max_length) override {
        auto lock = begin("GetText");
        if (!lock) return lock.error();
        const SimUiaObj* a = obj_of(range, SimUiaObj::range);
        if (!a) return hr_error(kEInvalidArg);
        SimElementRec* host = rec_of(s_, a->el);
        if (!host) return not_there();
        std::size_t hi = a->end;
        if (max_length >= 0) hi = std::min(hi, a->start + static_cast<std::size_t>(max_length));
        std::u16string out = doc(host->props).sub(a->start, hi);
        std::uint64_t points = 0;
        for (char16_t c : out) points += is_low(c) ? 0 : 1;
        s_.uia_tree->chars_read += points;
        return out;
    }

private:
    // The lock for one call, after its latency and its injected failure.
    SysResult<std::unique_lock<std::mutex>> begin(std::string_view call) {
        std::chrono::microseconds latency;
        {
            std::lock_guard lock(s_.m);
            ++s_.uia_tree->calls;
            latency = s_.uia_tree->latency;
        }
        if (latency.count() > 0) {
            const std::chrono::microseconds limit = std::chrono::milliseconds(timeout_);
            std::this_thread::sleep_for(std::min(latency, limit));
            if (latency >= limit) return hr_error(kUiaETimeout);
        }
        std::unique_lock lock(s_.m);
        auto& failures = s_.uia_tree->failures;
        if (auto it = failures.find(call); it != failures.end()) {
            SimUiaFailure& f = it->second;
            if (f.after > 0) {
                --f.after;
            } else if (f.times > 0) {
                --f.times;
                const std::uint32_t code = f.code;
                if (f.times == 0) failures.erase(it);
                return code == 0 ? uia_no_object() : hr_error(code);
            }
        }
        return lock;
    }

    SysResult<UiaWalker> walker(std::string_view call, bool raw) {
        auto lock = begin(call);
        if (!lock) return lock.error();
        if (!s_.uia_tree->walker) return hr_error(kEFail);
        return UiaWalker(make_obj(SimUiaObj::walker, [&](SimUiaObj& o) { o.raw = raw; }));
    }

    SysResult<UiaTextPattern> pattern(const UiaElement& element, bool two) {
        auto lock = begin("GetCurrentPatternAs");
        if (!lock) return lock.error();
        SimElementRec* r = rec(element);
        if (!r) return not_there();
        const bool offered = two ? r->props.pattern2 : (r->props.pattern || r->props.pattern2);
        if (!offered) return uia_no_object();
        const SimElementId host = obj_of(element, SimUiaObj::element)->el;
        return UiaTextPattern(make_obj(SimUiaObj::pattern, [&](SimUiaObj& o) {
            o.el = host;
            o.pattern2 = two;
        }));
    }

    template <class T, class Read>
    SysResult<T> property(const UiaElement& element, std::string_view call, Read read) {
        auto lock = begin(call);
        if (!lock) return lock.error();
        SimElementRec* r = rec(element);
        if (!r) return not_there();
        return read(r->props);
    }

    SimElementRec* rec(const UiaElement& element) {
        const SimUiaObj* o = obj_of(element, SimUiaObj::element);
        return o ? rec_of(s_, o->el) : nullptr;
    }

    Doc doc(const SimElementProps& props) {
        Doc d{props.prefix, {}, props.suffix};
        if (props.text)
            if (const SimWindow* w = s_.find(props.text); w && w->field) d.b = w->field->text;
        return d;
    }

    // The selection (or, for the caret, its active end) as document offsets.
    std::pair<std::size_t, std::size_t> caret(const SimElementRec& r, bool selection) {
        if (r.props.caret_at) return {*r.props.caret_at, *r.props.caret_at};
        const std::size_t base = r.props.prefix.size();
        if (r.props.text)
            if (const SimWindow* w = s_.find(r.props.text); w && w->field) {
                const SimField& f = *w->field;
                if (selection) return {base + f.lo(), base + f.hi()};
                return {base + f.active, base + f.active};
            }
        return {base, base};
    }

    static void set_endpoint(SimUiaObj& r, UiaEndpoint endpoint, std::size_t pos) {
        if (endpoint == UiaEndpoint::start) {
            r.start = pos;
            if (r.end < pos) r.end = pos;
        } else {
            r.end = pos;
            if (r.start > pos) r.start = pos;
        }
    }

    UiaElement element_handle(SimElementId id) {
        return UiaElement(make_obj(SimUiaObj::element, [&](SimUiaObj& o) { o.el = id; }));
    }
    UiaRange range_handle(SimElementId host, std::size_t lo, std::size_t hi) {
        return UiaRange(make_obj(SimUiaObj::range, [&](SimUiaObj& o) {
            o.el = host;
            o.start = lo;
            o.end = hi;
        }));
    }

    State& s_;
    std::uint32_t timeout_;
};

}  // namespace

SysResult<std::unique_ptr<UiaSession>> SimUia::open(std::uint32_t timeout_ms) {
    std::lock_guard lock(s_.m);
    if (!s_.uia_tree->available) return hr_error(kRegdbEClassNotReg);
    s_.uia_tree->last_timeout = timeout_ms;
    return std::unique_ptr<UiaSession>(std::make_unique<SimUiaSession>(s_, timeout_ms));
}

// --- the view's driver API

SimElementId SimUiaView::of_window(Hwnd window) {
    std::lock_guard lock(s_.m);
    const SimElementId id = window_element(s_, window);
    VL_CHECK(id != 0);
    return id;
}

SimElementId SimUiaView::add(SimElementId parent, SimElementProps props) {
    std::lock_guard lock(s_.m);
    SimUiaTree& t = *s_.uia_tree;
    VL_CHECK(t.elements.count(parent) == 1);
    const SimElementId id = t.next++;
    const Hwnd window = props.window;
    SimElementRec rec;
    rec.parent = parent;
    rec.props = std::move(props);
    t.elements[id] = std::move(rec);
    t.elements[parent].children.push_back(id);
    if (window) t.by_window[window] = id;
    return id;
}

void SimUiaView::change(SimElementId element, const std::function<void(SimElementProps&)>& edit) {
    std::lock_guard lock(s_.m);
    auto it = s_.uia_tree->elements.find(element);
    VL_CHECK(it != s_.uia_tree->elements.end());
    edit(it->second.props);
}

SimElementProps SimUiaView::props(SimElementId element) {
    std::lock_guard lock(s_.m);
    return s_.uia_tree->elements.at(element).props;
}

void SimUiaView::focus(SimElementId element) {
    std::lock_guard lock(s_.m);
    const Hwnd h = nearest_window(s_, element);
    VL_CHECK(h != 0);
    s_.uia_tree->focus_of[h] = element;
}

void SimUiaView::set_available(bool available) {
    std::lock_guard lock(s_.m);
    s_.uia_tree->available = available;
}

void SimUiaView::set_walker_available(bool available) {
    std::lock_guard lock(s_.m);
    s_.uia_tree->walker = available;
}

void SimUiaView::fail(std::string_view call, SimUiaFailure failure) {
    std::lock_guard lock(s_.m);
    s_.uia_tree->failures[std::string(call)] = failure;
}

void SimUiaView::set_latency(std::chrono::microseconds per_call) {
    std::lock_guard lock(s_.m);
    s_.uia_tree->latency = per_call;
}

std::uint64_t SimUiaView::chars_read() const {
    std::lock_guard lock(s_.m);
    return s_.uia_tree->chars_read;
}

std::uint64_t SimUiaView::calls() const {
    std::lock_guard lock(s_.m);
    return s_.uia_tree->calls;
}

void SimUiaView::reset_counts() {
    std::lock_guard lock(s_.m);
    s_.uia_tree->chars_read = 0;
    s_.uia_tree->calls = 0;
}

std::uint32_t SimUiaView::last_timeout() const {
    std::lock_guard lock(s_.m);
    return s_.uia_tree->last_timeout;
}

// --- the desktop's side

SimUiaView& SimDesktop::uia_view() { return s_->uia_tree->view; }

Hwnd SimDesktop::browser_field(Hwnd parent, std::u16string_view cls) {
    Hwnd h = control(parent, cls);
    std::lock_guard lock(s_->m);
    SimWindow* w = s_->find(h);
    w->style = kWsChild | kWsVisible | kEsMultiline;
    w->field = std::make_unique<SimField>();
    w->field->kind = FieldKind::browser;
    return h;
}

void SimDesktop::set_monitors(std::vector<SimMonitor> monitors) {
    std::lock_guard lock(s_->m);
    s_->monitors = std::move(monitors);
}

std::vector<SimMonitor> SimDesktop::monitors() const {
    std::lock_guard lock(s_->m);
    return s_->monitors.empty() ? std::vector<SimMonitor>{SimMonitor{}} : s_->monitors;
}

SysResult<Rect> SimDesktopCalls::monitor_work_area(const Rect& rect) {
    std::lock_guard lock(s_.m);
    const std::vector<SimMonitor> all = s_.monitors.empty() ? std::vector<SimMonitor>{SimMonitor{}} : s_.monitors;
    // MONITOR_DEFAULTTONEAREST: the monitor with the largest overlap, else the nearest.
    const SimMonitor* best = nullptr;
    std::int64_t best_area = -1, best_distance = 0;
    for (const SimMonitor& m : all) {
        const std::int64_t w = std::min(rect.right, m.rect.right) - std::max(rect.left, m.rect.left);
        const std::int64_t h = std::min(rect.bottom, m.rect.bottom) - std::max(rect.top, m.rect.top);
        const std::int64_t area = w > 0 && h > 0 ? w * h : 0;
        const std::int64_t dx = std::max<std::int64_t>({0, m.rect.left - rect.right, rect.left - m.rect.right});
        const std::int64_t dy = std::max<std::int64_t>({0, m.rect.top - rect.bottom, rect.top - m.rect.bottom});
        const std::int64_t distance = dx * dx + dy * dy;
        if (area > best_area || (area == 0 && best_area == 0 && distance < best_distance)) {
            best = &m;
            best_area = area;
            best_distance = distance;
        }
    }
    return best->work;
}

// --- ready-made fields

namespace {

std::u16string page_text(std::u16string_view head) { return std::u16string(head); }

}  // namespace

SimUiaField sim_browser(SimDesktop& d, Pid process, std::u16string_view title) {
    SimUiaField out;
    SimWindowOptions wo;
    wo.cls = u"Chrome_WidgetWin_1";
    out.window = d.window(process, title, wo);
    out.field = d.browser_field(out.window);
    SimUiaView& v = d.uia_view();
    const SimElementId pane = v.of_window(out.field);
    const Rect r = v.props(pane).rect;
    SimElementProps doc;
    doc.control_type = kUiaDocumentControlType;
    doc.localized_type = u"документ";
    doc.name = u"Страница";
    doc.rect = r;
    doc.text = out.field;
    doc.pattern2 = true;
    doc.prefix = page_text(u"Заголовок страницы\nНапишите сообщение:\n");
    doc.suffix = page_text(u"\nОтправить");
    out.document = v.add(pane, doc);
    SimElementProps group;
    group.control_type = kUiaGroupControlType;
    group.localized_type = u"группа";
    group.control_element = false;
    group.rect = r;
    const SimElementId g = v.add(out.document, group);
    SimElementProps box;
    box.control_type = kUiaEditControlType;
    box.localized_type = u"поле ввода";
    box.name = u"Сообщение";
    box.automation_id = u"message";
    box.rect = Rect{r.left + 20, r.top + 60, r.left + 620, r.top + 90};
    box.text = out.field;
    box.pattern2 = true;
    out.element = out.text_box = v.add(g, box);
    v.focus(out.element);
    d.focus(out.field);
    return out;
}

SimUiaField sim_embedded_browser(SimDesktop& d, Pid process, std::u16string_view title) {
    SimUiaField out;
    SimWindowOptions wo;
    wo.cls = u"AppHostWindow";
    out.window = d.window(process, title, wo);
    out.field = d.browser_field(out.window, u"WebViewHost");
    const Pid child = d.process("webview-host.exe", SimProcessOptions{process});
    SimUiaView& v = d.uia_view();
    out.element = v.of_window(out.field);  // a pane without a pattern
    const Rect r = v.props(out.element).rect;
    SimElementProps doc;
    doc.control_type = kUiaDocumentControlType;
    doc.localized_type = u"документ";
    doc.name = u"Встроенная страница";
    doc.process = child;
    doc.rect = r;
    doc.text = out.field;
    doc.pattern2 = true;
    out.document = v.add(out.element, doc);
    SimElementProps box;
    box.control_type = kUiaEditControlType;
    box.localized_type = u"поле ввода";
    box.name = u"Комментарий";
    box.rect = Rect{r.left + 10, r.top + 10, r.right - 10, r.top + 40};
    box.text = out.field;
    box.pattern2 = true;
    box.keyboard_focus = true;
    out.text_box = v.add(out.document, box);
    d.focus(out.field);
    return out;
}

SimUiaField sim_document(SimDesktop& d, Pid process, std::u16string_view title) {
    SimUiaField out;
    SimWindowOptions wo;
    wo.cls = u"OpusApp";
    out.window = d.window(process, title, wo);
    out.field = d.browser_field(out.window, u"_WwG");
    SimUiaView& v = d.uia_view();
    out.element = out.text_box = out.document = v.of_window(out.field);
    v.change(out.element, [&](SimElementProps& s) {
        s.control_type = kUiaDocumentControlType;
        s.localized_type = u"документ";
        s.name = u"Документ1";
        s.text = out.field;
        s.pattern = true;
        s.range_from_child = false;
    });
    d.focus(out.field);
    return out;
}

}  // namespace vl::sys
