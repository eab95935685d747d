// Keys from the bytes a terminal sends (escape sequences to PC scan codes),
// and the size and width of a UTF-8 character. Pure, so that both can be
// driven byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

// PC scan codes of the keys that arrive as escape sequences.
enum ScanCode : uint8_t {
  kScanNone = 0,
  kScanF1 = 59,  // F1 to F10 are 59 to 68
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

// The control keys that mean something to the services, by the byte each
// sends.
enum ControlKey : uint8_t {
  kKeyCtrlA = 0x01,  // erases the line
  kKeyCtrlC = 0x03,  // Ctrl-Break
  kKeyCtrlD = 0x04,  // restores one character of the line before
  kKeyCtrlF = 0x06,  // and all of them
  kKeyCtrlH = 0x08,  // erases one character, as Backspace
  kKeyTab = 0x09,
  kKeyEnter = 0x0d,
  kKeyCtrlS = 0x13,  // erases one character, as Backspace
  kKeyCtrlZ = 0x1a,  // stops the job
  kKeyEsc = 0x1b,    // erases the line; also begins the sequences of extended keys
  kKeyBackspace = 0x7f,
};

enum KeyKind : uint8_t {
  kKeyChar,      // a character: ASCII or one UTF-8 sequence
  kKeyControl,   // a control code below 32, or DEL
  kKeyExtended,  // a cursor, editing or function key: code 0 and a scan code
};

struct Key {
  KeyKind Kind;
  uint8_t Code;  // the character code, 0 for an extended key
  uint8_t Scan;
  uint8_t Length;  // bytes of the character
  char Bytes[4];
};

// Decodes the first key of bytes[0, count). Returns the bytes it takes, or 0
// when the key may still be incomplete. With final set, no more bytes are
// coming soon: a lone Esc is the Esc key and a cut sequence falls apart.
size_t DecodeKey(const uint8_t* bytes, size_t count, bool final, Key& key);

// Columns a character takes on a terminal (0, 1 or 2).
int CharWidth(const char* bytes, size_t length);
// Bytes of the character that starts at bytes[0]: a well-formed UTF-8
// sequence as RFC 3629 defines it, else 1 (a stray byte).
size_t CharSize(const char* bytes, size_t count);
// Whether the screen shows the character (as CharSize cut it) as U+FFFD,
// one column: a stray byte from 80 hex up, a C1 control (U+0080 to U+009F,
// U+009B being CSI) and a bidirectional control (U+202A to U+202E, U+2066
// to U+2069), so that no name can send the terminal a control or turn the
// line's order.
bool ShownAsReplacement(const char* bytes, size_t length);
