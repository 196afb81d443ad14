#pragma once
// A field of a packed record by value: gtest's checks bind a reference, which to an unaligned place is
// undefined.

template <class T> T Unpacked(T aValue) { return aValue; }
