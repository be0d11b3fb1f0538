// The pel store of a pixel record: zero pels come from calloc and take no memory page until
// written, pels of one other value are filled at first use; otherwise it copies as a vector.
#ifndef HOST_GPI_PEL_BUFFER_H
#define HOST_GPI_PEL_BUFFER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace host {
namespace gpi {

// Screen-sized bitmaps and surfaces that are never or only partly drawn on cost neither the
// time to fill them nor their memory. Like every pixel record it is used under the graphics
// lock, which also covers the fill at first use.
class PelBuffer {
public:
    PelBuffer() = default;
    PelBuffer(size_t n, uint32_t value) { assign(n, value); }
    PelBuffer(const PelBuffer &other)
        : size_(other.size_), fill_(other.fill_), pending_(other.pending_) {
        if (!pending_ && size_ > 0) {
            pels_ = Allocate(size_, false);
            std::memcpy(pels_, other.pels_, size_ * sizeof(uint32_t));
        }
    }
    PelBuffer(PelBuffer &&other) noexcept { swap(other); }
    PelBuffer &operator=(PelBuffer other) noexcept {
        swap(other);
        return *this;
    }
    ~PelBuffer() { std::free(pels_); }

    // n pels of one value.
    void assign(size_t n, uint32_t value) {
        std::free(pels_);
        pels_ = nullptr;
        size_ = n;
        fill_ = value;
        pending_ = n > 0 && value != 0;
        if (n > 0 && value == 0) {
            pels_ = Allocate(n, true);
        }
    }
    void swap(PelBuffer &other) noexcept {
        std::swap(pels_, other.pels_);
        std::swap(size_, other.size_);
        std::swap(fill_, other.fill_);
        std::swap(pending_, other.pending_);
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint32_t *data() {
        Ready();
        return pels_;
    }
    const uint32_t *data() const {
        Ready();
        return pels_;
    }
    uint32_t &operator[](size_t i) { return data()[i]; }
    const uint32_t &operator[](size_t i) const { return data()[i]; }

private:
    static uint32_t *Allocate(size_t n, bool zero) {
        if (n > SIZE_MAX / sizeof(uint32_t)) {
            throw std::bad_alloc();
        }
        void *p = zero ? std::calloc(n, sizeof(uint32_t)) : std::malloc(n * sizeof(uint32_t));
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<uint32_t *>(p);
    }
    void Ready() const {
        if (pending_) {
            pels_ = Allocate(size_, false);
            std::fill_n(pels_, size_, fill_);
            pending_ = false;
        }
    }

    mutable uint32_t *pels_ = nullptr;
    size_t size_ = 0;
    uint32_t fill_ = 0;
    mutable bool pending_ = false; // size_ pels of fill_, not yet allocated
};

} // namespace gpi
} // namespace host

#endif
