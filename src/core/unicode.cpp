/*
 * Classifies characters and reads, writes, lower-cases and trims UTF-8, with ICU supplying the
 * properties and the decoding. Most text functions walk forward through decode, which moves the
 * position past one character or one invalid sequence, so they agree on where characters begin.
 * Nothing is kept between calls. The trimming functions return views into their argument, which
 * must outlive them.
 */
#include "core/unicode.hpp"

#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tiravelon::unicode {

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// Goes by general category, so ½ and the Roman numeral character Ⅷ count as well as decimal
// digits.
bool is_numeric(char32_t c) {
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  // ASCII text skips the conversion to UTF-16 and back. On the other path invalid sequences come
  // out as U+FFFD.
  if (ascii) {
    out.reserve(text.size());
    for (char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    return out;
  }
  // Root locale: the language-neutral full lower-casing.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

// Requires pos to be less than the text's size, as the first byte is read without a test. At least
// one byte is consumed each time, which is what ends the loops built on this function.
char32_t decode(std::string_view text, size_t& pos) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(pos);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) decode(text, pos);
  return n;
}

bool is_valid_utf8(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t pos = 0; pos < n;) {
    // Runs of ASCII, most of any source text, are passed over eight bytes at a time.
    for (; pos + 8 <= n; pos += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      // A high bit somewhere in these eight bytes ends the fast run; the byte loop below then
      // finds which one it is.
      if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (pos < n && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
    if (pos == n) break;
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, static_cast<int32_t>(n), c);
    if (c < 0) return false;
    pos = static_cast<size_t>(i);
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // U+FFFD takes three bytes, so replacing a single bad byte lengthens the text; the extra room
  // covers four such cases before the string may have to grow.
  out.reserve(bytes.size() + 8);
  for (size_t pos = 0; pos < bytes.size();) append_utf8(out, decode(bytes, pos));
  return out;
}

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    if (!is_white_space(decode(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t p = start;
    // Stepping back over continuation bytes only guesses a start, so the decoded character must
    // also end exactly at end. A space followed by a stray 0x80 decodes as a space one byte short
    // of end, and both bytes stay.
    if (!is_white_space(decode(text, p)) || p != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t begin = pos;
    // Copies the original bytes rather than re-encoding, so invalid sequences pass through
    // unchanged.
    if (!is_white_space(decode(text, pos))) out.append(text.substr(begin, pos - begin));
  }
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::vector<char32_t> piece;
  auto flush = [&] {
    std::string word;
    for (size_t i = 0; i < piece.size(); ++i) {
      // The cut looks at original case, so lowering waits until a word is complete. Digits are
      // neither case: v2API stays one word, v2api, while utf8Decoder is cut before D because e
      // follows.
      const bool cut = i > 0 && is_uppercase(piece[i]) &&
                       (is_lowercase(piece[i - 1]) || (i + 1 < piece.size() && is_lowercase(piece[i + 1])));
      if (cut) {
        // Lowers the whole word at once because ICU's mapping depends on neighbours: a capital
        // sigma ending a word becomes ς.
        words.push_back(to_lower(word));
        word.clear();
      }
      append_utf8(word, piece[i]);
    }
    if (!word.empty()) words.push_back(to_lower(word));
    piece.clear();
  };
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = decode(text, pos);
    if (is_alphanumeric(c)) {
      piece.push_back(c);
    } else {
      flush();
    }
  }
  // The last piece has no separator after it to trigger this; with nothing collected, no word is
  // added.
  flush();
  return words;
}

}  // namespace tiravelon::unicode
