#pragma once

#include "swf/BitmapSurface.h"
#include "swf/avm1/Value.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavimo::swf {
class MovieClip;
}

namespace kavimo::swf::avm1 {

class Machine;

enum class ObjectKind { Plain, Array, Function, Clip, Boolean, Number, String, Date, Super };

struct Property {
    QString name;
    Value value;
    bool dontEnum = false;
    // addProperty's accessors; when set, value is unused.
    Object* getter = nullptr;
    Object* setter = nullptr;
};

using NativeFunction = Value (*)(Machine& m, const Value& self, const std::vector<Value>& args);

// A function written in the movie: its code stays in the movie's bytes,
// which outlive the machine's use of them.
struct ScriptFunction {
    QString name;
    QByteArrayView code;
    int version = 0;
    bool v2 = false;
    std::uint8_t registerCount = 0;
    std::uint16_t flags = 0;
    std::vector<std::pair<std::uint8_t, QString>> params; // register (0 = none), name
    std::shared_ptr<const std::vector<QString>> constants;
    std::vector<Object*> scope; // the chain it closes over
    Object* target = nullptr;   // the timeline it was defined on
};

// A clip's handlers from its placement, by event bit.
struct ClipEventHandler {
    std::uint32_t events = 0;
    std::uint8_t keyCode = 0;
    QByteArrayView code;
};

struct Object {
    ObjectKind kind = ObjectKind::Plain;
    Object* proto = nullptr;
    std::vector<Property> props;
    QHash<QString, int> index; // folded name -> props position
    std::vector<Value> elements; // arrays
    NativeFunction native = nullptr;
    std::unique_ptr<ScriptFunction> script;
    MovieClip* clip = nullptr; // clips, until the clip goes
    Value primitive;           // wrappers and dates
    Value superThis;           // Super: the object the call acts on
    std::vector<ClipEventHandler> clipEvents;
    // Text fields: where the field sits; its object is looked up on each
    // use, so a removed field reads as gone.
    MovieClip* fieldParent = nullptr;
    std::uint16_t fieldDepth = 0;
    std::uint64_t fieldSerial = 0;
    std::shared_ptr<BitmapSurface> bitmap; // a script's pixel picture
    bool marked = false;

    bool isFunction() const { return kind == ObjectKind::Function; }
    Property* own(const QString& folded) {
        const auto it = index.constFind(folded);
        return it == index.constEnd() ? nullptr : &props[std::size_t(*it)];
    }
};

} // namespace kavimo::swf::avm1
