// 3×3 and 2×2 matrices: 9 and 4 numbers in row-major storage order, the
// identity when new. Products follow CMatrix4: `a * b` applies b first.
#pragma once

namespace vertix::core {

// Keeps a square matrix in one flat array, where the element at (row, col) sits at row * N + col.
// Construction, comparison and the product all run over that array, so one template serves both
// sizes named by the aliases at the end.
template <class T, int N>
class CMatrixN {
public:
    static constexpr int kSize = N * N;

    constexpr CMatrixN() { makeIdentity(); }
    constexpr explicit CMatrixN(const T* values) {
        for (int i = 0; i < kSize; ++i) {
            m[i] = values[i];
        }
    }

    constexpr T& operator[](int i) { return m[i]; }
    constexpr const T& operator[](int i) const { return m[i]; }
    constexpr T& operator()(int row, int col) { return m[row * N + col]; }
    constexpr const T& operator()(int row, int col) const { return m[row * N + col]; }
    constexpr T* pointer() { return m; }
    constexpr const T* pointer() const { return m; }

    constexpr bool operator==(const CMatrixN& o) const {
        for (int i = 0; i < kSize; ++i) {
            if (m[i] != o.m[i]) {
                return false;
            }
        }
        return true;
    }

    constexpr CMatrixN& makeIdentity() {
        for (int i = 0; i < kSize; ++i) {
            // Diagonal elements lie N + 1 apart: 0, 4 and 8 for N = 3, 0 and 3 for N = 2.
            m[i] = (i % (N + 1) == 0) ? T(1) : T(0);
        }
        return *this;
    }
    // Exact test without tolerance: a product that rounds to almost the identity answers false.
    constexpr bool isIdentity() const { return *this == CMatrixN(); }

    constexpr CMatrixN operator*(const CMatrixN& other) const {
        CMatrixN r;
        for (int c = 0; c < N; ++c) {
            for (int row = 0; row < N; ++row) {
                T sum = T(0);
                for (int k = 0; k < N; ++k) {
                    // Row c of `other` times column `row` of this matrix, which is what makes
                    // `other` apply first to row vectors.
                    sum += m[N * k + row] * other.m[N * c + k];
                }
                r.m[N * c + row] = sum;
            }
        }
        return r;
    }

private:
    T m[kSize];
};

template <class T>
using CMatrix3 = CMatrixN<T, 3>;
template <class T>
using CMatrix2 = CMatrixN<T, 2>;

static_assert(sizeof(CMatrix3<float>) == 36 && sizeof(CMatrix2<float>) == 16);

}  // namespace vertix::core
