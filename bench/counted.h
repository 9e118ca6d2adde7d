#pragma once

// The measured loop of a benchmark, counted in instructions when the program runs under
// callgrind with instrumentation off (scripts/bench --callgrind); without valgrind the client
// requests are a few instructions each, outside the timed loop.
//
//     for (auto _ : bench::counted(state, "B1_steady_ours"))
//
// Each run of the loop leaves one callgrind dump named "<name> <iterations>".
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
    void stop()
    {
        const std::string label = m_name + " " + std::to_string(m_state.iterations());
        CALLGRIND_DUMP_STATS_AT(label.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
    }

    benchmark::State &m_state;
    std::string m_name;
};

inline Counted counted(benchmark::State &state, std::string name)
{
    return Counted(state, std::move(name));
}

} // namespace bench
