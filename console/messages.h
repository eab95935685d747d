// The messages outside the dialogue in the user's language: gettext's
// catalogue and the system's words for errno, as LC_ALL, LC_MESSAGES or LANG
// ask. The dialogue, its reports and every other service stay in the "C"
// locale: these two alone see the user's.
#pragma once

// Marks a text for the catalogue where it is defined; Translated gives it
// where it is shown.
#define N_(text) text

// The text in the user's language; text itself where the catalogue has none.
// The catalogue is looked for only once a message is shown, so a run that
// shows none reads no file for it.
const char* Translated(const char* text);

// strerror in the user's language, as glibc has it.
const char* SystemError(int cause);

// The program's name, which leads every message; "" until it is set.
void SetProgramName(const char* program);
const char* ProgramName();
