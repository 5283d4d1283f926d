/*
 * Finds what on the stage can take the keyboard focus and moves that focus. The focus is held as a
 * display object's serial in the machine's FocusState, and each lookup walks the display list
 * again from the root, so an object that left the stage simply stops being found. The walk
 * concatenates matrices down the tree to give each candidate a stage box. tabOrder and tabFocus
 * build on that walk, setFocus tells the old and new objects and the Selection listeners, and
 * installFocus puts the script-facing Selection and Key listener methods on the globals.
 */
#include "swf/avm1/Focus.h"

#include "swf/avm1/Machine.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

// Deeper than this the walk stops: clips nest at most this far anyway.
constexpr int kMaxNesting = 64;

// Composes two matrices so a point goes through inner first, then outer; a point maps as (scaleX·x
// + rotateSkew1·y + translateX, rotateSkew0·x + scaleY·y + translateY). For example, outer scale 2
// with translateX 100 and inner translateX 10 give translateX 2·10 + 100 = 120. The translations
// are clamped to ±2e9 so the int32 conversion stays in range.
Matrix concat(const Matrix& outer, const Matrix& inner) {
    Matrix r;
    r.scaleX = outer.scaleX * inner.scaleX + outer.rotateSkew1 * inner.rotateSkew0;
    r.rotateSkew1 = outer.scaleX * inner.rotateSkew1 + outer.rotateSkew1 * inner.scaleY;
    r.rotateSkew0 = outer.rotateSkew0 * inner.scaleX + outer.scaleY * inner.rotateSkew0;
    r.scaleY = outer.rotateSkew0 * inner.rotateSkew1 + outer.scaleY * inner.scaleY;
    const double tx =
        outer.scaleX * inner.translateX + outer.rotateSkew1 * inner.translateY + outer.translateX;
    const double ty =
        outer.rotateSkew0 * inner.translateX + outer.scaleY * inner.translateY + outer.translateY;
    r.translateX = std::int32_t(std::clamp(tx, -2.0e9, 2.0e9));
    r.translateY = std::int32_t(std::clamp(ty, -2.0e9, 2.0e9));
    return r;
}

// The object scripts reach a display object by: a clip's own, a button's
// (the clip that shows its look), or what the text fields give.
Object* scriptObject(Machine& m, const DisplayObject& o) {
    // A clip's own object comes first; otherwise the objectOf hook answers, and while that hook is
    // unset, the result is null.
    if (o.clip)
        return m.clipObject(o.clip.get());
    return m.focus().objectOf ? m.focus().objectOf(o) : nullptr;
}

// A member a script set on the object, or undefined.
Value memberOf(Machine& m, const DisplayObject& o, const char* name) {
    Object* object = scriptObject(m, o);
    return object ? m.get(object, QString::fromLatin1(name)) : Value();
}

// One pass over the display tree. While only is nonzero, it looks for that single serial: tab
// rules and tabChildren are ignored, and done stops the whole walk at the first match.
struct Walk {
    Machine& m;
    std::vector<Focusable>& out;
    std::uint64_t only = 0; // a serial to find, or 0 for all that tab
    bool done = false;

    // Maps all four corners of the local box and keeps their extremes, so a rotated object gets
    // the axis-aligned box around it. Without a local box, f is left untouched.
    void fill(Focusable& f, const Matrix& matrix, const std::optional<Rect>& local) {
        if (!local)
            return;
        const double xs[] = {double(local->xMin), double(local->xMax)};
        const double ys[] = {double(local->yMin), double(local->yMax)};
        f.x0 = f.y0 = INFINITY;
        f.x1 = f.y1 = -INFINITY;
        for (double x : xs)
            for (double y : ys) {
                const double tx = matrix.scaleX * x + matrix.rotateSkew1 * y + matrix.translateX;
                const double ty = matrix.rotateSkew0 * x + matrix.scaleY * y + matrix.translateY;
                f.x0 = std::min(f.x0, tx), f.x1 = std::max(f.x1, tx);
                f.y0 = std::min(f.y0, ty), f.y1 = std::max(f.y1, ty);
            }
        f.hasBounds = true;
    }

    // Children are visited in display-list order, which becomes the tie order for tabOrder's
    // stable sorts. Invisible objects are skipped together with everything under them.
    void visit(MovieClip& clip, const Matrix& outer, int nesting) {
        if (nesting > kMaxNesting || done)
            return;
        for (const auto& [depth, entry] : clip.displayList()) {
            DisplayObject* o = clip.displayObject(depth);
            if (!o || !o->visible || done)
                continue;
            const Matrix matrix = concat(outer, o->matrix);
            std::optional<Rect> field;
            // A box from the textField hook is what marks the object as a text field, for both the
            // tab rules and the bounds.
            if (m.focus().textField)
                field = m.focus().textField(*o);
            const bool tabs = only ? o->serial == only : inTabOrder(*o, field.has_value());
            if (tabs) {
                Focusable f;
                f.parent = &clip;
                f.object = o;
                fill(f, matrix, field ? field : m.localBounds(*o));
                // Only a finite number is kept as tabIndex; any other value leaves the object
                // unindexed.
                const Value index = memberOf(m, *o, "tabIndex");
                if (index.isNumber() && std::isfinite(index.number()))
                    f.tabIndex = index.number();
                out.push_back(f);
                if (only) {
                    done = true;
                    return;
                }
            }
            // A button's looks take no focus; a clip's children do unless
            // it says otherwise.
            if (o->clip && !o->button) {
                const Value children = memberOf(m, *o, "tabChildren");
                // A serial search always descends, so a focus held inside a clip whose tabChildren
                // is false is still found.
                if (only || children.isUndefined() || m.toBoolean(children))
                    visit(*o->clip, matrix, nesting + 1);
            }
        }
    }

    // A tabEnabled the script set overrides everything. Otherwise fields tab, buttons tab while
    // enabled, and clips tab only when they act as buttons.
    bool inTabOrder(const DisplayObject& o, bool isField) {
        const Value enabled = memberOf(m, o, "tabEnabled");
        if (!enabled.isUndefined())
            return m.toBoolean(enabled);
        if (isField)
            return true;
        if (o.button)
            return o.button->enabled;
        return o.clip && m.actsAsButton(*o.clip);
    }
};

// The objects of serial (or all that tab) with their boxes.
std::vector<Focusable> walk(Machine& m, std::uint64_t only) {
    std::vector<Focusable> found;
    // With no root clip the result is empty.
    if (MovieClip* root = m.root())
        Walk{m, found, only}.visit(*root, Matrix{}, 0);
    return found;
}

// The focus as a script sees it: its object, or null.
Value focusValue(Machine& m, std::uint64_t serial) {
    if (!serial)
        return Value::null();
    const std::optional<Focusable> f = findFocusable(m, serial);
    Object* o = f ? scriptObject(m, *f->object) : nullptr;
    return o ? Value(o) : Value::null();
}

// The display object whose script object is target (or that a path names).
DisplayObject* objectFor(Machine& m, const Value& target) {
    // A clip, or a path naming one, is found directly. Any other object is looked up by identity
    // against the objectOf hook for non-clip objects, without descending into buttons' clips.
    if (MovieClip* clip = m.clipOf(target))
        return clip->self();
    Object* wanted = target.object();
    if (!wanted || !m.focus().objectOf || !m.root())
        return nullptr;
    DisplayObject* found = nullptr;
    std::function<void(MovieClip&, int)> visit = [&](MovieClip& clip, int nesting) {
        if (nesting > kMaxNesting)
            return;
        for (const auto& [depth, entry] : clip.displayList()) {
            if (found)
                return;
            DisplayObject* o = clip.displayObject(depth);
            if (!o)
                continue;
            if (!o->clip && m.focus().objectOf(*o) == wanted)
                found = o;
            else if (o->clip && !o->button)
                visit(*o->clip, nesting + 1);
        }
    };
    visit(*m.root(), 0);
    return found;
}

Value selectionSetFocus(Machine& m, const Value&, const Args& a) {
    const Value target = a.empty() ? Value() : a[0];
    // Null or undefined clears the focus and still reports success.
    if (target.isNullish()) {
        setFocus(m, 0);
        return true;
    }
    // A string is read as a variable's value and looked up from there.
    DisplayObject* o =
        target.isString() ? objectFor(m, m.variable(target.string())) : objectFor(m, target);
    // Movies before version 6 focus only text fields from scripts.
    if (!o || !takesFocus(m, *o) ||
        (m.version() < 6 && !(m.focus().textField && m.focus().textField(*o))))
        return false;
    setFocus(m, o->serial);
    // A focus set from script shows its rectangle, just as tabbing does.
    m.focus().highlight = true;
    return true;
}

// Returns a path string, not the object. A field has no path of its own, so its name is appended
// to its timeline's path.
Value selectionGetFocus(Machine& m, const Value&, const Args&) {
    const std::optional<Focusable> f = findFocusable(m, m.focus().serial);
    if (!f)
        return Value::null();
    if (f->object->clip)
        return m.targetPath(f->object->clip.get());
    // A field: its name on its timeline's path.
    return m.targetPath(f->parent) + u'.' + QString::fromUtf8(f->object->name);
}

void addTo(std::vector<Object*>& list, const Value& v) {
    Object* o = v.object();
    // Non-objects and duplicates are ignored, and a list never grows past 10,000 entries.
    if (o && std::find(list.begin(), list.end(), o) == list.end() && list.size() < 10'000)
        list.push_back(o);
}
bool removeFrom(std::vector<Object*>& list, const Value& v) {
    const auto it = std::find(list.begin(), list.end(), v.object());
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Reports true even when nothing was added.
Value selectionAddListener(Machine& m, const Value&, const Args& a) {
    if (!a.empty())
        addTo(m.focus().selectionListeners, a[0]);
    return true;
}
Value selectionRemoveListener(Machine& m, const Value&, const Args& a) {
    return !a.empty() && removeFrom(m.focus().selectionListeners, a[0]);
}
Value keyAddListener(Machine& m, const Value&, const Args& a) {
    if (!a.empty())
        addTo(m.focus().keyListeners, a[0]);
    return true;
}
Value keyRemoveListener(Machine& m, const Value&, const Args& a) {
    return !a.empty() && removeFrom(m.focus().keyListeners, a[0]);
}

} // namespace

std::vector<Focusable> tabOrder(Machine& m) {
    std::vector<Focusable> all = walk(m, 0);
    // Having any tabIndex at all, even 0, counts as indexed. In that case the unindexed objects
    // drop out of the order: indexes 3, 1 and one without give the order 1, 3. Otherwise objects
    // run top to bottom, then left to right.
    const bool indexed =
        std::any_of(all.begin(), all.end(), [](const Focusable& f) { return f.tabIndex; });
    if (indexed) {
        std::erase_if(all, [](const Focusable& f) { return !f.tabIndex; });
        std::stable_sort(all.begin(), all.end(), [](const Focusable& a, const Focusable& b) {
            return *a.tabIndex < *b.tabIndex;
        });
    } else {
        std::stable_sort(all.begin(), all.end(), [](const Focusable& a, const Focusable& b) {
            return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
        });
    }
    return all;
}

std::optional<Focusable> findFocusable(Machine& m, std::uint64_t serial) {
    if (!serial)
        return std::nullopt;
    std::vector<Focusable> found = walk(m, serial);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Unlike inTabOrder, this ignores a false tabEnabled: a clip takes focus when focusEnabled or
// tabEnabled is true, or else when it acts as a button.
bool takesFocus(Machine& m, const DisplayObject& object) {
    if (m.focus().textField && m.focus().textField(object))
        return true;
    if (object.button)
        return object.button->enabled;
    if (!object.clip)
        return false;
    for (const char* name : {"focusEnabled", "tabEnabled"}) {
        const Value v = memberOf(m, object, name);
        if (!v.isUndefined() && m.toBoolean(v))
            return true;
    }
    return m.actsAsButton(*object.clip);
}

void setFocus(Machine& m, std::uint64_t serial) {
    FocusState& state = m.focus();
    const std::uint64_t old = state.serial;
    // What left the stage no longer holds the focus.
    const Value before = focusValue(m, old);
    // The serial changes before any handler runs, so the handlers already see the new focus. The
    // order is onKillFocus on the old object, onSetFocus on the new one, then each listener's
    // onSetFocus with both.
    state.serial = serial;
    if (old == serial)
        return;
    const Value after = focusValue(m, serial);
    auto tell = [&](const Value& target, const char* method, const Args& args) {
        Object* o = target.object();
        if (!o)
            return;
        const Value fn = m.get(o, QString::fromLatin1(method));
        if (fn.object() && fn.object()->isFunction())
            m.call(fn, o, args);
    };
    tell(before, "onKillFocus", {after});
    tell(after, "onSetFocus", {before});
    // A listener may add or take listeners away while it hears.
    const std::vector<Object*> listeners = state.selectionListeners;
    for (Object* l : listeners)
        tell(l, "onSetFocus", {before, after});
}

// Wraps at both ends: with three objects, going backwards from index 0 gives (0 + 3 − 1) % 3 = 2.
// With no current focus in the order, it starts at the last object when going backwards and at the
// first otherwise.
bool tabFocus(Machine& m, bool backwards) {
    const std::vector<Focusable> order = tabOrder(m);
    if (order.empty())
        return false;
    const auto at = std::find_if(order.begin(), order.end(), [&](const Focusable& f) {
        return f.object->serial == m.focus().serial;
    });
    std::size_t next = 0;
    if (at == order.end())
        next = backwards ? order.size() - 1 : 0;
    else if (backwards)
        next = (std::size_t(at - order.begin()) + order.size() - 1) % order.size();
    else
        next = (std::size_t(at - order.begin()) + 1) % order.size();
    setFocus(m, order[next].object->serial);
    m.focus().highlight = true;
    return true;
}

// A clip's own entry in clipShowRect overrides the global showRect, and text fields never show the
// rectangle.
std::optional<Focusable> focusRectangle(Machine& m) {
    FocusState& state = m.focus();
    if (!state.highlight || !state.serial)
        return std::nullopt;
    std::optional<Focusable> f = findFocusable(m, state.serial);
    if (!f || !f->hasBounds)
        return std::nullopt;
    bool show = state.showRect;
    if (f->object->clip && !f->object->button) {
        const auto it = state.clipShowRect.find(f->object->clip.get());
        if (it != state.clipShowRect.end())
            show = it->second;
    }
    // A field shows its caret, not the rectangle.
    if (state.textField && state.textField(*f->object))
        show = false;
    if (!show)
        return std::nullopt;
    return f;
}

void installFocus(Machine& m) {
    auto method = [&](Object* on, const char* name, NativeFunction f) { m.setMethod(on, name, f); };
    Object* selection = m.newObject(ObjectKind::Plain, m.objectProto());
    m.setHidden(m.global(), QStringLiteral("Selection"), selection);
    method(selection, "setFocus", selectionSetFocus);
    method(selection, "getFocus", selectionGetFocus);
    method(selection, "addListener", selectionAddListener);
    method(selection, "removeListener", selectionRemoveListener);
    // Key's listener methods are attached only when a Key object is already on the global, so this
    // has to run after that object is set up.
    const Value key = m.get(m.global(), QStringLiteral("Key"));
    if (Object* k = key.object()) {
        method(k, "addListener", keyAddListener);
        method(k, "removeListener", keyRemoveListener);
    }
}

} // namespace kavimo::swf::avm1
