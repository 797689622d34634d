/*
 * Cuts, folds and searches text, and turns byte offsets into lines and columns. Functions that
 * return views hand out parts of their input, which must outlive the result. LineIndex does its
 * heavy work in the constructor, recording line starts and, for text that is not all ASCII, a
 * bitmap of character starts with running counts. Its lookups only read these: lines come from a
 * binary search, character columns from rank.
 */
#include "core/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/unicode.hpp"

namespace tiravelon {

std::string_view file_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parent_dir(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The test for an empty prefix keeps the loop finite, since every text starts with an empty one.
// With ./ as the prefix, ././a gives a.
std::string_view strip_prefixes(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A final line feed opens no further line here, unlike in LineIndex, which would record a second,
// empty line for a single terminated one.
uint64_t line_count(std::string_view text) {
  uint64_t n = 0;
  for (char c : text) n += c == '\n';
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t p = 0;
  while (true) {
    size_t at = text.find(from, p);
    if (at == std::string_view::npos) break;
    out.append(text.substr(p, at - p));
    out.append(to);
    // Resuming after the match keeps the inserted text out of the search: in aaa, replacing aa by
    // b gives ba. An empty from would leave p where it is.
    p = at + from.size();
  }
  out.append(text.substr(p));
  return out;
}

// After a search from 0 that found 50, calls with 10 or 50 return 50 without scanning, while 51
// searches again. A result of npos holds for every later position; a position before the last
// search's start always searches anew.
size_t ForwardFinder::find(size_t from) {
  // No occurrence lies between the last search's start and what it found.
  if (!searched_ || from < from_ || (found_ != std::string_view::npos && found_ < from)) {
    found_ = text_.find(needle_, from);
    from_ = from;
    searched_ = true;
  }
  return found_;
}

namespace {

// Must equal the bit width of uint64_t, because offset % BLOCK serves as a shift within one word.
constexpr size_t BLOCK = 64;

bool all_ascii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  // An empty view may have no data at all, which memchr must never be handed.
  for (const char* p = text.data(), *end = p + text.size(); p != end;) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
    starts_.push_back(static_cast<size_t>(p - text.data()));
  }
  // Leaving char_bits_ empty is the mark for ASCII text, by which rank and skip_chars treat byte
  // and character counts as equal.
  if (all_ascii(text)) return;
  // Decoding from the start marks every character start; a line start is always one, since no
  // sequence, valid or not, takes in an ASCII byte such as the line feed before it.
  char_bits_.assign(text.size() / BLOCK + 1, 0);
  for (size_t pos = 0; pos < text.size();) {
    char_bits_[pos / BLOCK] |= uint64_t{1} << (pos % BLOCK);
    unicode::decode(text, pos);
  }
  // The bitmap has one block more than the full ones, so that an offset equal to the text's size
  // has a block too: 128 bytes get three, and rank(128) reads the third.
  chars_before_.resize(char_bits_.size());
  size_t total = 0;
  for (size_t b = 0; b < char_bits_.size(); ++b) {
    chars_before_[b] = total;
    total += static_cast<size_t>(std::popcount(char_bits_[b]));
  }
}

size_t LineIndex::rank(size_t offset) const {
  offset = std::min(offset, text_.size());
  if (char_bits_.empty()) return offset;
  size_t block = offset / BLOCK;
  // Keeps only the bits before the offset: for 70, block 1 and the low six bits, which are bytes
  // 64 to 69.
  uint64_t below = (uint64_t{1} << (offset % BLOCK)) - 1;
  return chars_before_[block] + static_cast<size_t>(std::popcount(char_bits_[block] & below));
}

uint32_t LineIndex::line(size_t offset) const {
  offset = std::min(offset, text_.size());
  return static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

size_t LineIndex::line_start(size_t offset) const { return starts_[line(offset) - 1]; }

size_t LineIndex::start_of_line(size_t n) const {
  return n >= 1 && n <= starts_.size() ? starts_[n - 1] : text_.size();
}

std::pair<uint32_t, uint32_t> LineIndex::chars(size_t offset) const {
  uint32_t n = line(offset);
  // For a two-byte character followed by a, the a at offset 2 has column 2, where bytes gives 3.
  // An offset inside a character gets the column after it, since that character's start is already
  // behind.
  size_t column = rank(offset) - rank(starts_[n - 1]) + 1;
  return {n, static_cast<uint32_t>(column)};
}

std::pair<uint32_t, uint32_t> LineIndex::bytes(size_t offset) const {
  offset = std::min(offset, text_.size());
  uint32_t n = line(offset);
  return {n, static_cast<uint32_t>(offset - starts_[n - 1] + 1)};
}

size_t LineIndex::skip_chars(size_t start, size_t count) const {
  size_t target = rank(start) + count;  // the index of the wanted character among all
  if (char_bits_.empty()) return std::min(target, text_.size());
  // The last block whose characters before it are at most `target`, then the bit within it.
  auto after = std::upper_bound(chars_before_.begin(), chars_before_.end(), target);
  size_t block = static_cast<size_t>(after - chars_before_.begin()) - 1;
  uint64_t bits = char_bits_[block];
  // Each step clears the lowest set bit, that is, passes one character. With counts 0, 40, 90 and
  // target 50, block 1 is chosen and ten bits are cleared; the next one left marks the answer.
  for (size_t skip = target - chars_before_[block]; skip > 0 && bits != 0; --skip) bits &= bits - 1;
  if (bits == 0) return text_.size();
  return std::min(block * BLOCK + static_cast<size_t>(std::countr_zero(bits)), text_.size());
}

}  // namespace tiravelon
