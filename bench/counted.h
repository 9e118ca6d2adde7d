#pragma once

// The measured loop of a benchmark, counted in instructions when the program runs under
// callgrind with instrumentation off (scripts/bench --callgrind); without valgrind the client
// requests are a few instructions each.
//
//     for (auto _ : bench::counted(state, "B1_steady_ours"))
//
// The first iteration is dumped on its own as "<name> first 1", the rest as
// "<name> steady <iterations>", so that what the first one warms up does not count when
// there were more.
#include <benchmark/benchmark.h>
#include <string>
#include <valgrind/callgrind.h>

namespace bench {

class Counted
{
public:
    Counted(benchmark::State &state, std::string name) : m_state(state), m_name(std::move(name)) {}

    struct Iterator
    {
        benchmark::State::StateIterator it;
        Counted *owner;

        bool operator!=(const Iterator &other)
        {
            if (it != other.it)
                return true;
            owner->stop();
            return false;
        }
        Iterator &operator++()
        {
            ++it;
            owner->next();
            return *this;
        }
        benchmark::State::StateIterator::Value operator*() const { return *it; }
    };

    Iterator begin() { return {m_state.begin(), this}; }
    Iterator end()
    {
        Iterator e{m_state.end(), this};
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        return e;
    }

private:
    void next()
    {
        if (m_done++ == 0) {
            const std::string label = m_name + " first 1";
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
    }
    void stop()
    {
        if (m_done > 1) {
            const std::string label = m_name + " steady " + std::to_string(m_done - 1);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
        CALLGRIND_STOP_INSTRUMENTATION;
    }

    benchmark::State &m_state;
    std::string m_name;
    long long m_done = 0;
};

inline Counted counted(benchmark::State &state, std::string name)
{
    return Counted(state, std::move(name));
}

} // namespace bench
