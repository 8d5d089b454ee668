/*
 * Sorts ranges in place and searches sorted arrays, with one template for each job behind the
 * typed overloads. The quicksort picks a pivot by sampling, partitions into smaller, equal and
 * larger elements, and recurses on the outer two. Searching relies on ascending order and does not
 * check it.
 */
#include "foundation/Arrays.h"

#include <algorithm>
#include <utility>

namespace {

// Index of the median of a[x], a[y], a[z].
template <class T>
int median(const T* a, int x, int y, int z) {
    // For values 5, 9, 7 the first test holds, 9 < 7 fails and 5 < 7 holds, so the result is z,
    // the index of 7.
    if (a[x] < a[y]) {
        return a[y] < a[z] ? y : (a[x] < a[z] ? z : x);
    }
    return a[y] > a[z] ? y : (a[x] > a[z] ? z : x);
}

template <class T>
void swapBlocks(T* a, int from, int to, int n) {
    for (int i = 0; i < n; ++i) {
        std::swap(a[from + i], a[to + i]);
    }
}

template <class T>
void quicksort(T* a, int offset, int length) {
    if (length < 7) {
        for (int i = offset + 1; i < offset + length; ++i) {
            for (int j = i; j > offset && a[j - 1] > a[j]; --j) {
                std::swap(a[j], a[j - 1]);
            }
        }
        return;
    }
    int middle = offset + length / 2;
    if (length > 7) {
        int first = offset;
        int last = offset + length - 1;
        if (length > 40) {
            // Nine samples in three groups guard against a poor pivot. At offset 0 and length 48,
            // s is 6 and the groups are 0, 6, 12; 18, 24, 30; and 35, 41, 47.
            const int s = length / 8;
            first = median(a, first, first + s, first + 2 * s);
            middle = median(a, middle - s, middle, middle + s);
            last = median(a, last - 2 * s, last - s, last);
        }
        middle = median(a, first, middle, last);
    }
    // Copied, because the swaps below may move the element at middle.
    const T v = a[middle];

    // Elements equal to v gather at both ends: [offset, p) and (d, end].
    int p = offset;
    int b = offset;
    int c = offset + length - 1;
    int d = c;
    // Between rounds [p, b) holds elements below v and (c, d] those above it, while [b, c] is
    // still unsorted.
    for (;;) {
        while (b <= c && a[b] <= v) {
            if (a[b] == v) {
                std::swap(a[p++], a[b]);
            }
            ++b;
        }
        while (c >= b && a[c] >= v) {
            if (a[c] == v) {
                std::swap(a[c], a[d--]);
            }
            --c;
        }
        if (b > c) {
            break;
        }
        std::swap(a[b++], a[c--]);
    }

    const int end = offset + length;
    // Swapping the shorter of the two blocks is enough to bring the equal elements inward: with 2
    // equal and 5 smaller, only 2 swaps are needed.
    int s = std::min(p - offset, b - p);
    swapBlocks(a, offset, b - s, s);
    s = std::min(d - c, end - d - 1);
    swapBlocks(a, b, end - s, s);
    // b - p counts the smaller elements, now at the front, and d - c the larger ones, now at the
    // back. Those equal to v are in their final place and are left out.
    if ((s = b - p) > 1) {
        quicksort(a, offset, s);
    }
    if ((s = d - c) > 1) {
        quicksort(a, end - s, s);
    }
}

template <class T>
int search(const T* a, int n, T key) {
    int low = 0;
    // With n of 0, high starts at -1, the loop is skipped and the result is -1.
    int high = n - 1;
    while (low <= high) {
        // The sum is taken unsigned because low + high can exceed the int range in a very large
        // array.
        const int middle = static_cast<int>(
            (static_cast<unsigned int>(low) + static_cast<unsigned int>(high)) >> 1);
        if (a[middle] < key) {
            low = middle + 1;
        } else if (a[middle] > key) {
            high = middle - 1;
        } else {
            // Among duplicates this is whichever one the halving meets, not necessarily the first.
            return middle;
        }
    }
    return -1;
}

}  // namespace

void Arrays::sort(double* a, int offset, int length) {
    quicksort(a, offset, length);
}

void Arrays::sort(int* a, int offset, int length) {
    quicksort(a, offset, length);
}

int Arrays::binarySearch(const int* a, int n, int key) {
    return search(a, n, key);
}

int Arrays::binarySearch(const unsigned int* a, int n, unsigned int key) {
    return search(a, n, key);
}

int Arrays::binarySearch(const unsigned char* a, int n, unsigned char key) {
    return search(a, n, key);
}
