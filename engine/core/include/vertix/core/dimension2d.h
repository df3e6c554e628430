// A size in two dimensions (width, height), such as a screen or texture size.
#pragma once

namespace vertix::core {

template <class T>
struct dimension2d {
    T width{};
    T height{};

    constexpr dimension2d() = default;
    constexpr dimension2d(T w, T h) : width(w), height(h) {}
    constexpr bool operator==(const dimension2d&) const = default;
    constexpr T getArea() const { return width * height; }
};

}  // namespace vertix::core
