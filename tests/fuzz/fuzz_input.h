#pragma once
// Reads a fuzzer's input as a sequence of small values and texts; past the
// end every value is 0 and every text empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vpo::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }

  // A text of up to `max` bytes: its length first, then the bytes.
  std::string Text(size_t max) {
    const size_t length = std::min<size_t>(Byte(), max);
    const size_t n = std::min(length, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), n);
    at_ += n;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace vpo::fuzz
