#pragma once
// Lines of text kept in blocks of about 64 KiB, a few bytes over their own text each and no buffer that
// doubles as it grows: for lists that grow with a file (the numbers of its objects without geometry, the
// lines of a run's logs).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class TTextLines {
public:
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TTextLines* aLines, size_t anIndex) : FLines(aLines), FIndex(anIndex) {}
    std::string_view operator*() const { return (*FLines)[FIndex]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++FIndex;
      return before;
    }
    difference_type operator-(const const_iterator& anOther) const {
      return static_cast<difference_type>(FIndex) - static_cast<difference_type>(anOther.FIndex);
    }
    bool operator==(const const_iterator& anOther) const { return FIndex == anOther.FIndex; }
    bool operator!=(const const_iterator& anOther) const { return FIndex != anOther.FIndex; }

  private:
    const TTextLines* FLines = nullptr;
    size_t FIndex = 0;
  };
  using value_type = std::string_view;

  void push_back(std::string_view aLine);
  size_t size() const { return FEnds.size(); }
  bool empty() const { return FEnds.empty(); }
  std::string_view operator[](size_t anIndex) const;
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  void clear();
  // Keeps the first aCount lines (fewer lines than that stay as they are).
  void resize(size_t aCount);
  std::vector<std::string> ToVector() const;

  friend bool operator==(const TTextLines& aLines, const std::vector<std::string>& aVector);

private:
  static constexpr size_t kBlock = 64 * 1024;
  // Blocks of text, none grown beyond its first reserve; a line longer than a block has a block of its own.
  std::vector<std::string> FBlocks;
  // The index of each block's first line.
  std::vector<size_t> FFirstLines;
  // Where each line ends in its block.
  std::vector<uint32_t> FEnds;
};

bool operator==(const TTextLines& aLines, const std::vector<std::string>& aVector);
