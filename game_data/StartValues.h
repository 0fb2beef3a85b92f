// The run-state reset's helper: remembers class-level fields' values as the process starts
// and puts them back, so each field's starting value is written once, where it is declared.
// Define one at namespace scope: it copies during static initialisation, after the fields'
// own constant initialisation.
#pragma once

#include <tuple>
#include <utility>

template <class... T>
class StartValues {
public:
    explicit StartValues(T&... fields) : fields_(fields...), start_(fields...) {}

    /// Every field back to its remembered value.
    void restore() const { restore(std::index_sequence_for<T...>{}); }

private:
    template <std::size_t... I>
    void restore(std::index_sequence<I...>) const {
        ((std::get<I>(fields_) = std::get<I>(start_)), ...);
    }

    std::tuple<T&...> fields_;
    std::tuple<T...> start_;
};
