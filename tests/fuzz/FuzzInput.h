// What the fuzz targets share: a scratch file for readers that take a path, and the
// choices a target takes from the first bytes of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qv::fuzz {

// Writes the bytes to this process's scratch file (removed at exit) and returns its path.
const std::filesystem::path& WriteScratch(const std::uint8_t* data, std::size_t size);

// Takes bits for the options from the front of the input: Bit() gives the next one (false
// once the input has none left), and Rest() what is left of the input after the bytes read.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size, std::size_t optionBytes)
        : data_(data), size_(size), used_(optionBytes < size ? optionBytes : size) {}
    bool Bit() {
        const std::size_t at = next_ / 8;
        const bool bit = at < used_ && ((data_[at] >> (next_ % 8)) & 1);
        ++next_;
        return bit;
    }
    std::string_view Rest() const {
        return {reinterpret_cast<const char*>(data_) + used_, size_ - used_};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_;
    std::size_t next_ = 0;
};

}  // namespace qv::fuzz
