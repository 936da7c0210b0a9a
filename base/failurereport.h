#pragma once

#include "base/prompts.h"

// Shows a failure the way every handler here does: its text, the warning
// icon, an OK button and the application title.
inline void reportFailure(Prompts &prompts, const QString &text)
{
    prompts.message(text, Prompts::Icon::Warning, Prompts::Buttons::Ok, applicationTitle());
}
