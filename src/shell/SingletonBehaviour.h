// SingletonBehaviour<T>: the base of components that exist once and are reached through a
// static Instance (the managers and the site worlds).
//
// Instance returns the recorded instance while it lives; otherwise it searches the loaded
// screens for the first active T, records what it finds and, when there is none, writes
// "An instance of T is needed in the scene, but there is none." on every such access.
#pragma once

#include "platform/engine.h"

namespace vesmara {

template <class T>
class SingletonBehaviour : public Component {
public:
    static T* Instance() {
        if (T* t = instance_.Get(); t && !t->Destroyed()) return t;
        Engine* engine = Engine::CurrentOrNull();
        if (!engine) return nullptr;
        instance_ = Ref<T>(engine->FindObjectOfType<T>());
        if (!instance_) {
            engine->GetLog().Write("An instance of " + engine->Types().template Of<T>().name +
                                   " is needed in the scene, but there is none.");
            return nullptr;
        }
        return instance_.Get();
    }

protected:
    // For derived classes that record themselves on start and clear the record when destroyed.
    static void Record(T* t) { instance_ = Ref<T>(t); }

private:
    inline static Ref<T> instance_;
};

}  // namespace vesmara
