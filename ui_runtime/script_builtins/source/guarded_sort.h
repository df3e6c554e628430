// An introsort that stays inside its range whatever the comparison answers.
// Script comparators need not be strict weak orderings (a compare function
// may answer at random, NaN keys are never less), and the standard library's
// unguarded insertion and partition steps walk past the range when the
// comparison contradicts itself. Every step here checks its index against
// the range instead, so a bad comparator gives some order, never a fault.
#pragma once

#include <cstdint>
#include <utility>

namespace swf {

namespace guarded_sort_detail {

constexpr int64_t kInsertionLimit = 16;

template <class T, class Less>
void insertionSort(T* a, int64_t n, Less& less) {
    for (int64_t i = 1; i < n; ++i) {
        T value = a[i];
        int64_t j = i;
        while (j > 0 && less(value, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = value;
    }
}

template <class T, class Less>
void siftDown(T* a, int64_t root, int64_t n, Less& less) {
    for (;;) {
        int64_t child = 2 * root + 1;
        if (child >= n) {
            return;
        }
        if (child + 1 < n && less(a[child], a[child + 1])) {
            ++child;
        }
        if (!less(a[root], a[child])) {
            return;
        }
        std::swap(a[root], a[child]);
        root = child;
    }
}

template <class T, class Less>
void heapSort(T* a, int64_t n, Less& less) {
    for (int64_t i = n / 2; i-- > 0;) {
        siftDown(a, i, n, less);
    }
    for (int64_t end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        siftDown(a, 0, end, less);
    }
}

// Moves the median of the first, middle and last element to the front.
template <class T, class Less>
void pivotToFront(T* a, int64_t n, Less& less) {
    int64_t lo = 0;
    int64_t mid = n / 2;
    int64_t hi = n - 1;
    if (less(a[mid], a[lo])) {
        std::swap(lo, mid);
    }
    if (less(a[hi], a[mid])) {
        std::swap(mid, hi);
        if (less(a[mid], a[lo])) {
            std::swap(lo, mid);
        }
    }
    std::swap(a[0], a[mid]);
}

template <class T, class Less>
void introSort(T* a, int64_t n, Less& less, int depth) {
    while (n > kInsertionLimit) {
        if (depth-- == 0) {
            heapSort(a, n, less);
            return;
        }
        pivotToFront(a, n, less);
        const T pivot = a[0];
        int64_t i = 1;
        int64_t j = n - 1;
        for (;;) {
            while (i <= j && less(a[i], pivot)) {
                ++i;
            }
            while (i <= j && less(pivot, a[j])) {
                --j;
            }
            if (i >= j) {
                break;
            }
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
        // [1, m] belong before the pivot and (m, n) after it; both parts are
        // smaller than n, so the loop ends for any comparison.
        const int64_t m = i == j ? i : j;
        std::swap(a[0], a[m]);
        // Recurse into the smaller part, loop on the larger: the stack stays
        // logarithmic.
        if (m < n - m - 1) {
            introSort(a, m, less, depth);
            a += m + 1;
            n -= m + 1;
        } else {
            introSort(a + m + 1, n - m - 1, less, depth);
            n = m;
        }
    }
    insertionSort(a, n, less);
}

}  // namespace guarded_sort_detail

// Sorts a[0 .. n) by `less`. T should be cheap to copy (pointers, numbers).
template <class T, class Less>
void guardedSort(T* a, int64_t n, Less& less) {
    int depth = 0;
    for (int64_t m = n; m > 1; m >>= 1) {
        depth += 2;
    }
    guarded_sort_detail::introSort(a, n, less, depth);
}

}  // namespace swf
