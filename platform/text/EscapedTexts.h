#pragma once
// Texts taken from files and paths, made safe to print where a line stands for something: a saved log, a
// terminal.

#include <string>
#include <string_view>

// aText with its control characters escaped ("\n", "\r", "\x1B", "\u0085", "\u2028"), and every byte that
// is not UTF-8 as "\xFF", so that the text cannot end its line, add a line of its own or steer a
// terminal. Tabs stay: they separate fields and start no line.
std::string EscapeControlCharacters(std::string_view aText);
