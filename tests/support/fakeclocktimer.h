#pragma once

#include "commands/scriptinterfaces.h"
#include "fakeclock.h"

#include <memory>

// A ScriptTimer on the FakeClock: the call runs inside the wait or advance
// that passes its moment (rounded up to the millisecond).
class FakeClockTimer : public ScriptTimer
{
public:
    explicit FakeClockTimer(FakeClock &clock) : m_clock(clock) {}

    void start(qint64 deadlineNs, std::function<void()> fire) override
    {
        const int id = ++*m_generation;
        std::weak_ptr<int> generation = m_generation;
        ++started;
        m_clock.at((deadlineNs + 999999) / 1000000, [generation, id, fire = std::move(fire)] {
            const std::shared_ptr<int> g = generation.lock();
            if (!g || *g != id)
                return;
            ++*g;
            fire();
        });
    }
    void cancel() override { ++*m_generation; }

    int started = 0;

private:
    FakeClock &m_clock;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
