#include "engine/interface/engine_models.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace
{
    // The models embedded in this build. The learned models are not part of
    // it yet: both embedded texts are empty, which leaves both pointers empty
    // and the engines without model recognizers.
    engine_models load_models() { return {}; }
}

engine_models shared_engine_models()
{
    // A static whose initialiser throws stays uninitialised, so a failed
    // load is tried again by the next engine.
    static const engine_models models = [] {
        try {
            return load_models();
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("the models of the engine cannot be read: ") +
                                     e.what());
        }
    }();
    return models;
}
