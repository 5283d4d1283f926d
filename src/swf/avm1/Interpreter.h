#pragma once

#include "swf/avm1/Machine.h"

namespace kavimo::swf::avm1 {

// Where a block of actions runs: its timeline, scopes, registers and this.
struct ExecContext {
    int version = 0;
    std::shared_ptr<const std::vector<QString>> constants;
    std::vector<Object*> scope; // with-objects and activations, innermost last
    Object* target = nullptr;   // the timeline names resolve in last
    Object* activation = nullptr;
    Value self;
    std::vector<Value> registers;
    std::size_t stackBase = 0;
};

// Reads and runs action records over one block of bytes.
class Interpreter {
  public:
    explicit Interpreter(Machine& m) : m(m) {}
    void runTimeline(QByteArrayView code, Object* clip, int version);
    Value callScript(Object& function, const Value& self, const std::vector<Value>& args);
    Value variableAt(const QString& path, Object* target);
    void setVariableAt(const QString& path, Object* target, const Value& v);

  private:
    enum class Flow { Normal, Return };
    Flow block(ExecContext& c, QByteArrayView code, qsizetype begin, qsizetype end, Value& ret);
    Value pop(ExecContext& c);
    void push(const Value& v);
    Value getVariable(ExecContext& c, const QString& name);
    void setVariable(ExecContext& c, const QString& name, const Value& v);
    Object* resolveTarget(ExecContext& c, const QString& path);
    bool splitPath(const QString& path, QString& target, QString& name);
    std::vector<Value> popArgs(ExecContext& c);
    MovieClip* targetClip(ExecContext& c, const Value& target);
    void gotoFrame(MovieClip* clip, const Value& frame, bool play, int bias = 0);

    Machine& m;
};

} // namespace kavimo::swf::avm1
