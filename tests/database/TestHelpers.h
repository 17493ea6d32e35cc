#pragma once

#include "common/uErrors.h"

#include <QString>
#include <functional>

// The message of the error an action raises, or an empty text when it raises none.
inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EVorrelError &e) {
        return e.message();
    }
    return {};
}
