// The code page 850 form of a text, worked out plainly from code points: a
// text of any bytes must give the word reader the words that this form gives
// it read as code page 850. The text's code is chosen as the rules choose it
// (CodeOf), or given. A text in another code becomes one byte per character:
// the byte code page 850 has for one of the 26 accented letters or for a
// character below 80 hex, '?' for any other (so a separator); a byte that
// begins no well-formed UTF-8 sequence is the character Windows-1252 has
// there; a lone surrogate and an odd last byte of UTF-16 become '?'; a
// combining mark that makes one of the 26 with the plain letter before it
// becomes that letter's byte. In code page 850 and Windows-1252 a
// well-formed UTF-8 sequence is its character where that is one of the 26,
// a mark that makes one with the plain letter before it, or a separator of
// three bytes or more or of Latin-1 (below U+0100); other sequences are
// bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lib/letters.h"
#include "tests/lib/utf8.h"

enum class FormCode { CodePage850, Utf8, Windows1252, Utf16Little, Utf16Big, MacRoman };

inline bool IsUtf8Text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<uint8_t>(text[i]) >= 0x80) {
      char32_t c;
      size_t length;
      return DecodeUtf8(text, i, c, length);
    }
  }
  return false;
}

// Whether c is one of the 26 accented letters.
inline bool IsAccentedLetter(char32_t c) {
  for (const Decomposed& d : kDecomposed) {
    if (d.Letter == c) return true;
  }
  return false;
}

// The byte of Windows-1252 (and ISO-8859-1) for one of the 26, which are
// U+00C0 to U+00FF there as in Unicode, or 0.
inline uint8_t WindowsLetterByte(uint8_t b) { return b >= 0xC0 && IsAccentedLetter(b) ? b : 0; }
inline uint8_t CodePageLetterByte(uint8_t b) { return b >= 0x80 && LetterTable().Fold[b] != 0 ? b : 0; }

// Mac Roman's bytes of the 26 letters.
struct MacLetter {
  uint8_t Byte;
  char32_t Letter;
};
constexpr MacLetter kMacLetters[26] = {
    {0x8D, 0x00E7}, {0x87, 0x00E1}, {0x8E, 0x00E9}, {0x92, 0x00ED}, {0x97, 0x00F3}, {0x9C, 0x00FA}, {0x88, 0x00E0},
    {0x8B, 0x00E3}, {0x9B, 0x00F5}, {0x89, 0x00E2}, {0x90, 0x00EA}, {0x99, 0x00F4}, {0x9F, 0x00FC}, {0x82, 0x00C7},
    {0xE7, 0x00C1}, {0x83, 0x00C9}, {0xEA, 0x00CD}, {0xEE, 0x00D3}, {0xF2, 0x00DA}, {0xCB, 0x00C0}, {0xCC, 0x00C3},
    {0xCD, 0x00D5}, {0xE5, 0x00C2}, {0xE6, 0x00CA}, {0xEF, 0x00D4}, {0x86, 0x00DC},
};

// UTF-16 without a mark, from the text's first 4096 bytes: when one of its
// first four bytes is zero, most units have their zero byte at the same
// side and a low byte that is no control character but the
// blanks and 26, surrogates come in pairs (the window may cut one) and no
// unit is FFFE or FFFF.
inline bool BeginsAsUnits(std::string_view text, bool big) {
  std::string_view w = text.substr(0, 4096);
  size_t units = w.size() / 2, zero = 0;
  auto hi = [&](size_t k) { return static_cast<uint8_t>(w[2 * k + (big ? 0 : 1)]); };
  auto lo = [&](size_t k) { return static_cast<uint8_t>(w[2 * k + (big ? 1 : 0)]); };
  for (size_t k = 0; k < units; ++k) {
    char32_t u = hi(k) << 8 | lo(k);
    if (u < 0x100) {
      if (u >= 0x20 || std::string_view("\t\n\v\f\r\x1A").find(static_cast<char>(u)) != std::string_view::npos) {
        ++zero;
      }
    } else if (u >= 0xD800 && u < 0xDC00) {
      if (k + 1 < units && !(hi(k + 1) >= 0xDC && hi(k + 1) < 0xE0)) return false;
      ++k;
    } else if ((u >= 0xDC00 && u < 0xE000) || u >= 0xFFFE) {
      return false;
    }
  }
  return zero * 2 > units;
}

// Code page 850 or Windows-1252 for the window at a text's first byte from
// 80 hex up, as the rules weigh its bytes; before is the byte in front of
// it where a word runs up to it, else a blank.
inline FormCode WeighWindow(std::string_view w, uint8_t before) {
  auto letter = [](uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto lower = [](uint8_t c) { return c >= 'a' && c <= 'z'; };
  auto at = [&](size_t k) { return static_cast<uint8_t>(w[k]); };
  int page = 0, windows = 0;
  for (size_t k = 0; k < w.size();) {
    if (at(k) < 0x80) {
      ++k;
      continue;
    }
    size_t j = k;
    while (j < w.size() && at(j) >= 0x80) ++j;
    uint8_t ahead = k > 0 ? at(k - 1) : before;
    uint8_t behind = j < w.size() ? at(j) : ' ';
    bool one = j - k == 1;
    if (letter(ahead) || letter(behind)) {
      for (size_t i = k; i < j; ++i) {
        bool inPage = CodePageLetterByte(at(i)) != 0, inWindows = WindowsLetterByte(at(i)) != 0;
        if (at(i) == 0xC7) continue;
        if (inPage && inWindows) {
          ++(lower(ahead) || lower(behind) ? windows : page);
        } else if (inPage) {
          ++page;
        } else if (inWindows) {
          ++windows;
        }
      }
      if (one && (at(k) == 0x85 || at(k) == 0x94) && letter(ahead) && !letter(behind)) windows += 2;
      if (one && at(k) == 0x93 && !letter(ahead) && letter(behind)) windows += 2;
    } else if (one && (at(k) == 0xE9 || at(k) == 0xE0 || at(k) == 0xC9 || at(k) == 0xC0) &&
               std::string_view(" \t\n(").find(ahead) != std::string_view::npos &&
               std::string_view(" \t\r\n,.;:!?)").find(behind) != std::string_view::npos) {
      ++windows;
    } else if (one && (at(k) == 0x96 || at(k) == 0x97) && ahead == ' ' && behind == ' ') {
      ++windows;
    }
    k = j;
  }
  return windows > page ? FormCode::Windows1252 : FormCode::CodePage850;
}

// The code the rules choose for a text.
inline FormCode CodeOf(std::string_view text) {
  if (text.starts_with("\xFF\xFE")) return FormCode::Utf16Little;
  if (text.starts_with("\xFE\xFF")) return FormCode::Utf16Big;
  if (text.substr(0, 4).find('\0') != std::string_view::npos) {
    if (BeginsAsUnits(text, false)) return FormCode::Utf16Little;
    if (BeginsAsUnits(text, true)) return FormCode::Utf16Big;
  }
  size_t i = 0;
  while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
  if (i == text.size()) return FormCode::CodePage850;
  if (IsUtf8Text(text)) return FormCode::Utf8;
  size_t j = i;
  auto wordByte = [](char c) {
    return IsPlainAsciiLetter(static_cast<uint8_t>(c)) || (c >= '0' && c <= '9') || c == '_';
  };
  bool inWord = false;
  while (j > 0 && wordByte(text[j - 1])) inWord |= IsPlainAsciiLetter(static_cast<uint8_t>(text[--j]));
  return WeighWindow(text.substr(i, 4096), inWord ? static_cast<uint8_t>(text[i - 1]) : ' ');
}

// The characters of a text in UTF-8 or UTF-16, U+FFFD for what is none.
inline std::vector<char32_t> CharactersOf(std::string_view text, FormCode code) {
  std::vector<char32_t> out;
  if (code == FormCode::Utf8) {
    for (size_t i = 0; i < text.size();) {
      char32_t c;
      size_t length;
      if (DecodeUtf8(text, i, c, length)) {
        out.push_back(c);
        i += length;
      } else {
        uint8_t b = static_cast<uint8_t>(text[i++]);
        out.push_back(WindowsLetterByte(b) != 0 ? b : 0xFFFD);  // a Windows-1252 byte
      }
    }
    return out;
  }
  bool big = code == FormCode::Utf16Big;
  auto unit = [&](size_t i) -> char32_t {
    uint8_t a = static_cast<uint8_t>(text[i]), b = static_cast<uint8_t>(text[i + 1]);
    return big ? (a << 8 | b) : (b << 8 | a);
  };
  size_t i = 0;
  for (; i + 1 < text.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      i += 2;
    } else {
      out.push_back(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  if (i < text.size()) out.push_back(0xFFFD);
  return out;
}

// Whether the mark c makes one of the 26 with the character before it,
// which then becomes that letter at the end of out.
inline bool Composes(char32_t previous, char32_t c, std::string& out) {
  if (!IsPlainAsciiLetter(previous)) return false;
  for (const Decomposed& d : kDecomposed) {
    if (static_cast<char32_t>(d.Base) == previous && d.Mark == c) {
      out.back() = CodePage850Byte(d.Letter);
      return true;
    }
  }
  return false;
}

// A text of one byte per character, the code page 850 form of each byte
// given, with UTF-8's characters among its bytes.
template <typename ByteForm>
std::string OneByteForm(std::string_view text, ByteForm form) {
  std::string out;
  char32_t previous = 0;  // the character before, 0 after one of UTF-8
  for (size_t i = 0; i < text.size();) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    char32_t c;
    size_t length;
    if (b >= 0x80 && DecodeUtf8(text, i, c, length)) {
      bool joined = Composes(previous, c, out);
      if (joined || length > 2 || c < 0x100) {
        if (!joined) out += IsAccentedLetter(c) ? CodePage850Byte(c) : '?';
        previous = 0;
        i += length;
        continue;
      }
    }
    out += form(b);
    previous = b;
    ++i;
  }
  return out;
}

inline std::string CodePage850Form(std::string_view text, FormCode code) {
  if (code == FormCode::CodePage850) return OneByteForm(text, [](uint8_t b) { return static_cast<char>(b); });
  if (code == FormCode::Windows1252) {
    return OneByteForm(text, [](uint8_t b) {
      return b < 0x80 ? static_cast<char>(b) : WindowsLetterByte(b) != 0 ? CodePage850Byte(b) : '?';
    });
  }
  std::string out;
  if (code == FormCode::MacRoman) {
    for (char c : text) {
      uint8_t b = static_cast<uint8_t>(c);
      char f = b < 0x80 ? c : '?';
      for (const MacLetter& l : kMacLetters) {
        if (l.Byte == b) f = CodePage850Byte(l.Letter);
      }
      out += f;
    }
    return out;
  }
  char32_t previous = 0;  // the character before, 0 after one composed
  for (char32_t c : CharactersOf(text, code)) {
    bool composed = Composes(previous, c, out);
    previous = composed ? 0 : c;
    if (!composed) out += c < 0x80 || IsAccentedLetter(c) ? CodePage850Byte(c) : '?';
  }
  return out;
}

inline std::string CodePage850Form(std::string_view text) { return CodePage850Form(text, CodeOf(text)); }

// A code page 850 text in Mac Roman: its letters of the 26 as they are
// there, its other bytes from 80 hex up '?'.
inline std::string MacFormOf(std::string_view codePage850) {
  std::string out;
  for (char c : codePage850) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x80) {
      char m = '?';
      for (const MacLetter& l : kMacLetters) {
        if (static_cast<uint8_t>(CodePage850Byte(l.Letter)) == b) m = static_cast<char>(l.Byte);
      }
      c = m;
    }
    out += c;
  }
  return out;
}

// A code page 850 text in Windows-1252: its letters of the 26 as they are
// there, its other bytes from 80 hex up '?'.
inline std::string WindowsFormOf(std::string_view codePage850) {
  std::string out;
  for (char c : codePage850) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x80) b = LetterTable().Fold[b] != 0 ? static_cast<uint8_t>(kCodePage850[b - 0x80]) : '?';
    out += static_cast<char>(b);
  }
  return out;
}
