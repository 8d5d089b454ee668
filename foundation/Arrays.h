#pragma once

#include "foundation/Object.h"

// Sorts and binary searches on plain arrays.
class Arrays : public Object {
public:
    // Sorts a[offset] to a[offset + length - 1] ascending in place: a
    // three-way quicksort, insertion sort below 7 elements.
    static void sort(double* a, int offset, int length);
    static void sort(int* a, int offset, int length);

    // The index of an element equal to key in the ascending a[0] to a[n - 1], or -1.
    static int binarySearch(const int* a, int n, int key);
    static int binarySearch(const unsigned int* a, int n, unsigned int key);
    static int binarySearch(const unsigned char* a, int n, unsigned char key);
};
