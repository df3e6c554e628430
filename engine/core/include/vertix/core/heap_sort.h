// In-place heap sort for render lists: no allocation, and lists of fewer than
// two entries are left alone. Entries equal under the order keep no
// particular order, so callers fix only what the order decides.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vertix::core {

// Ascending in the `before` order (1-based heap over the vector).
template <class Entry, class Before>
void heapSort(std::vector<Entry>& list, Before before) {
    const size_t n = list.size();
    if (n < 2) {
        return;
    }
    auto at = [&list](size_t i) -> Entry& { return list[i - 1]; };
    auto siftDown = [&](size_t root, size_t end) {
        while (2 * root <= end) {
            size_t child = 2 * root;
            if (child + 1 <= end && before(at(child), at(child + 1))) {
                ++child;
            }
            if (!before(at(root), at(child))) {
                return;
            }
            std::swap(at(root), at(child));
            root = child;
        }
    };
    for (size_t start = n / 2; start >= 1; --start) {
        siftDown(start, n);
    }
    for (size_t end = n; end >= 2; --end) {
        std::swap(at(1), at(end));
        siftDown(1, end - 1);
    }
}

}  // namespace vertix::core
