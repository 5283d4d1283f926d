#pragma once

#include "swf/MovieClip.h"
#include "swf/SwfMovie.h"
#include "swf/avm1/Focus.h"
#include "swf/avm1/Object.h"
#include "swf/avm1/Value.h"

#include <QByteArrayView>
#include <QSet>
#include <QtDebug>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavimo::swf::avm1 {

// Bounds that keep a hostile or broken movie from freezing or filling memory.
struct Limits {
    long actionsPerTick = 1'000'000;
    int maxCallDepth = 256;
    std::size_t maxStack = 100'000;
    qsizetype maxStringLength = 16 * 1024 * 1024;
    std::size_t maxArrayLength = 1'000'000;
    std::size_t maxObjects = 1'000'000;
};

// Where a movie's Sound objects and StopSounds actions play: the player's
// mixer. An owner (never dereferenced) groups the sounds one Sound object
// controls, its clip; null is the whole movie.
class SoundHost {
  public:
    virtual ~SoundHost() = default;
    virtual void startSound(std::uint16_t soundId, const void* owner, double offsetSeconds,
                            int loops) = 0;
    virtual void stopSound(std::uint16_t soundId) = 0;
    // Every sound the owner started; a null owner stops every sound.
    virtual void stopOwned(const void* owner) = 0;
    virtual void setSoundVolume(const void* owner, int percent) = 0;
    virtual int soundVolume(const void* owner) const = 0;
};

// A file a script asked to load into a clip or a level, for the host to
// read between frames. The objects stay alive while it waits.
struct LoadRequest {
    QString url;
    Object* target = nullptr; // the clip's object; null for a level
    int level = -1;           // the level, when target is null
    Object* loader = nullptr; // the MovieClipLoader that asked, if one did
};

// Ends the scripts running now (a limit passed); the message is logged once.
struct Abort {
    QString why;
};
// A value a script threw.
struct Thrown {
    Value value;
};

// Runs the scripts of one playing movie: the frame actions, init actions and
// clip events of its clips, and the functions, objects and timers they make.
// It watches the clips through ClipContext's observer and queues what they
// ask; runQueued() runs it after each tick, within the budget.
class Machine : public ClipObserver {
  public:
    Machine(std::shared_ptr<const SwfMovie> movie, ClipContext& context, Limits limits = {});
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void setRoot(MovieClip* root) { m_root = root; }
    // Runs the enter-frame handlers, then what the tick queued, then the
    // timers that are due; the budget of one tick covers all of it.
    void runFrame();
    // The movie's clock moves on by ms (timers and getTimer follow it).
    void advanceClock(double ms) { m_clockMs += ms; }
    // Runs actions on target's timeline now (tests and tools).
    void runActions(QByteArrayView code, MovieClip& target);

    // Input the host passes on.
    void keyDown(int code);
    void keyUp(int code);
    void setMouse(double x, double y) { m_mouseX = x, m_mouseY = y; }
    // The mouse events every clip hears (clip events and onMouseDown,
    // onMouseUp, onMouseMove methods); they run at once.
    void mouseDown();
    void mouseUp();
    void mouseMoved();
    // Whether a clip takes the pointer as a button does: it has a handler
    // of a button event (press, release, roll over...) and is enabled.
    bool actsAsButton(MovieClip& clip);
    // Runs body for the host (focus moves, lookups) with a fresh budget,
    // then what it queued; what the scripts throw is logged, not passed on.
    void runInput(const std::function<void()>& body);
    // Runs a clip's handlers of a button transition (a ButtonCondition).
    void buttonEvent(MovieClip& clip, std::uint16_t condition);

    // What the scripts asked of the host.
    bool quitRequested() const { return m_quit; }
    const std::vector<QString>& traces() const { return m_traces; }
    // Sound objects play through host (none: they stay silent).
    void setSoundHost(SoundHost* host) { m_soundHost = host; }
    SoundHost* soundHost() const { return m_soundHost; }
    bool budgetExceeded() const { return m_budgetHit; }
    std::function<void(const QString&)> onTrace;
    // Pixel pictures: what they may hold together, how a clip or picture is
    // drawn into one, and the picture of an exported bitmap character (set
    // by whoever draws; unset, drawing does nothing and no bitmap loads).
    std::shared_ptr<BitmapBudget> bitmapBudget = std::make_shared<BitmapBudget>();
    std::function<void(BitmapSurface& target, const BitmapDraw& what)> drawIntoBitmap;
    std::function<std::shared_ptr<BitmapSurface>(std::uint16_t characterId)> bitmapOfCharacter;
    // Set while a native function runs as a constructor (new X).
    bool constructing = false;

    // A variable by path ("x", "/a/b:x", "_root.a.x") as a script would read it.
    Value variable(const QString& path);
    QString toString(const Value& v);
    double toNumber(const Value& v);
    bool toBoolean(const Value& v);
    int version() const { return m_version; }
    const SwfMovie& movie() const { return *m_movie; }
    std::size_t objectCount() const { return m_heap.size(); }
    void collectGarbage();

    // --- for the built-ins ---
    Object* newObject(ObjectKind kind = ObjectKind::Plain, Object* proto = nullptr);
    Object* newArray(std::vector<Value> elements = {});
    Object* newFunction(NativeFunction f, Object* prototype = nullptr);
    Object* global() const { return m_global; }
    Object* objectProto() const { return m_objectProto; }
    Object* functionProto() const { return m_functionProto; }
    Object* arrayProto() const { return m_arrayProto; }
    Object* stringProto() const { return m_stringProto; }
    Object* clipProto() const { return m_clipProto; }
    Value get(const Value& target, const QString& name);
    void set(const Value& target, const QString& name, const Value& v);
    void setHidden(Object* o, const QString& name, const Value& v);
    // A built-in method, and a built-in property read and written through
    // functions (no setter: writes are dropped); both hidden from for-in.
    void setMethod(Object* o, const char* name, NativeFunction f);
    void setAccessor(Object* o, const char* name, NativeFunction get, NativeFunction set);
    bool deleteMember(Object* o, const QString& name);
    bool hasMember(Object* o, const QString& name);
    std::vector<QString> memberNames(Object* o);
    Value call(const Value& function, const Value& self, const std::vector<Value>& args);
    Value construct(const Value& ctor, const std::vector<Value>& args);
    Value toPrimitive(const Value& v);
    QString fold(const QString& name) const;
    void limitString(const QString& s);
    void checkArrayLength(std::size_t n);
    void log(const QString& what); // once per kind of message
    Object* clipObject(MovieClip* clip);
    MovieClip* clipOf(const Value& v);
    QString targetPath(MovieClip* clip);
    double clockMs() const { return m_clockMs; }
    std::mt19937& random() { return m_random; }
    bool keyIsDown(int code) const { return m_keys.contains(code); }
    int lastKey() const { return m_lastKey; }
    int setInterval(const Value& fn, const Value& self, QString method, double ms,
                    std::vector<Value> args, bool once);
    void clearInterval(int id) { m_intervals.erase(id); }

    // Text fields' script objects, one per field, made on first use.
    Object* fieldObject(MovieClip* parent, DisplayObject& object);
    // The object of the field of serial if a script has reached it, else null.
    Object* knownFieldObject(std::uint64_t serial) const {
        const auto it = m_fields.find(serial);
        return it == m_fields.end() ? nullptr : it->second;
    }
    DisplayObject* fieldOf(Object* o);
    Object* childField(MovieClip* clip, const QString& folded);
    Object* textFieldProto() const { return m_textFieldProto; }
    // Sets a variable by path as a script on target's timeline would.
    void setVariableAt(const QString& path, MovieClip* target, const Value& v);
    // Fields bound to variables take the variables' values now.
    void syncTextFields();

    // --- the clip observer ---
    void clipCreated(MovieClip& clip) override;
    void clipDestroyed(MovieClip& clip) override;
    void frameEntered(MovieClip& clip, int frame) override;
    void objectPlaced(MovieClip& parent, DisplayObject& object, const PlaceObject* place) override;
    void objectRemoved(MovieClip& parent, DisplayObject& object) override;

  private:
    friend class Interpreter;
    struct Queued {
        Object* clip = nullptr;
        int frame = 0;             // frame actions of this frame, when code is empty
        QByteArrayView code;       // an event handler's code
        QString method;            // or a method of the clip object (onLoad...)
        bool evenIfRemoved = false;
        Object* function = nullptr; // or a function called on the clip (a class's constructor)
    };
    struct Interval {
        Value function;
        Value self;
        QString method;
        double every = 0;
        double next = 0;
        std::vector<Value> args;
        bool once = false;
    };

    void installBuiltins();
    void installTextFields();
    void runQueue();
    void runCode(QByteArrayView code, Object* clip, int version);
    void runEvents(Object* clip, std::uint32_t event);
    void broadcastMouse(std::uint32_t event, const QString& method);
    void tellKeyListeners(const QString& method);
    // The clips on the stage, each before what it holds, by depth.
    std::vector<Object*> clipsInOrder();
    bool guard(const std::function<void()>& body);
    Value clipProperty(MovieClip* clip, int index);
    void setClipProperty(MovieClip* clip, int index, const Value& v);
    void mark(Object* o);
    // Gives a new clip of a registered symbol its class's prototype; the
    // constructor is returned for the caller to run when Flash would.
    Object* applyClass(MovieClip& clip, std::uint16_t characterId);
    Value decodeString(QByteArrayView bytes) const;

    std::shared_ptr<const SwfMovie> m_movie;
    ClipContext& m_context;
    Limits m_limits;
    int m_version = 0;
    MovieClip* m_root = nullptr;
    std::vector<std::unique_ptr<Object>> m_heap;
    std::size_t m_liveAfterCollect = 0;
    Object* m_global = nullptr;
    Object* m_objectProto = nullptr;
    Object* m_functionProto = nullptr;
    Object* m_arrayProto = nullptr;
    Object* m_stringProto = nullptr;
    Object* m_numberProto = nullptr;
    Object* m_booleanProto = nullptr;
    Object* m_clipProto = nullptr;
    Object* m_dateProto = nullptr;
    std::unordered_map<MovieClip*, Object*> m_clips;
    std::map<std::uint64_t, Object*> m_fields; // by the field object's serial
    Object* m_textFieldProto = nullptr;
    std::deque<Queued> m_queue;
    std::vector<Value> m_stack;
    std::set<const RawTag*> m_initDone;
    std::map<int, Interval> m_intervals;
    std::map<std::uint16_t, Object*> m_classes; // registered constructors by symbol id
    int m_nextInterval = 1;
    double m_clockMs = 0;
    std::mt19937 m_random{20240601u};
    QSet<int> m_keys;
    int m_lastKey = 0;
    double m_mouseX = 0, m_mouseY = 0;
    long m_budget = 0;
    bool m_budgetHit = false;
    bool m_quit = false;
    int m_callDepth = 0;
    std::vector<QString> m_traces;
    SoundHost* m_soundHost = nullptr;
    std::vector<LoadRequest> m_loads;
    QSet<QString> m_logged;
    FocusState m_focus;

  public:
    // Counts one action against the tick's budget.
    void spend() {
        if (--m_budget < 0) {
            if (!m_budgetHit)
                log(QStringLiteral("a script ran past its budget for the frame; the frame's "
                                   "scripts stop"));
            m_budgetHit = true;
            throw Abort{QStringLiteral("the budget for the frame ran out")};
        }
    }
    const Limits& limits() const { return m_limits; }
    MovieClip* root() const { return m_root; }
    void trace(const QString& s) {
        qInfo().noquote() << "swf:" << s;
        if (m_traces.size() < 10'000)
            m_traces.push_back(s);
        if (onTrace)
            onTrace(s);
    }
    void quit() { m_quit = true; }
    // Another address is never fetched or opened; "FSCommand:quit" ends the movie.
    // A target that names a level ("_level1") or a clip (targetClip, for
    // loadMovie) asks for the file at url to be loaded there; an empty url
    // unloads what is there.
    void getUrl(const QString& url, const QString& target = {}, Object* targetClip = nullptr);
    void requestLoad(LoadRequest r);
    // The loads asked since the last call, in order.
    std::vector<LoadRequest> takeLoadRequests() { return std::exchange(m_loads, {}); }
    // Tells a loader's listeners how a load went: clip is the target (null
    // when it went away), bytes the file's size, error empty on success.
    void loadFinished(const LoadRequest& r, MovieClip* clip, std::uint64_t bytes, const QString& error);
    MovieClip* duplicateClip(MovieClip* source, const QString& name, double depth);
    // A symbol the movie exports under linkage placed at a script depth of
    // parent, its members set from init and its registered class made;
    // null when no symbol has that name or past the limits.
    MovieClip* attachClip(MovieClip* parent, const QString& linkage, const QString& name,
                          double depth, Object* init);
    // Clips of the symbol exported as linkage are made by constructor from
    // now on (none: plain clips again); false when nothing has that name.
    bool registerClass(const QString& linkage, const Value& constructor);
    void removeClip(MovieClip* clip);
    Value string(QByteArrayView bytes) const { return decodeString(bytes); }
    // The keyboard focus and its rectangle (Focus.h).
    FocusState& focus() { return m_focus; }
    // The box around what object draws, in its own twips; none when empty.
    std::optional<Rect> localBounds(const DisplayObject& object);
    Object* numberProto() const { return m_numberProto; }
    Object* booleanProto() const { return m_booleanProto; }
    Object* dateProto() const { return m_dateProto; }
    void setProtos(Object* object, Object* function, Object* array, Object* string,
                   Object* number, Object* boolean, Object* clip, Object* date, Object* global) {
        m_objectProto = object, m_functionProto = function, m_arrayProto = array;
        m_stringProto = string, m_numberProto = number, m_booleanProto = boolean;
        m_clipProto = clip, m_dateProto = date, m_global = global;
    }
};

} // namespace kavimo::swf::avm1
