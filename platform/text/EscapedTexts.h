#pragma once
// Texts taken from files and paths, made safe to print where a line stands for something: a saved log, a
// terminal.

#include <string>
#include <string_view>

// aText with its control characters escaped ("\n", "\r", "\x1B", "\u0085", "\u2028"), and every byte that
// is not UTF-8 as "\xFF", so that the text cannot end its line, add a line of its own or steer a
// terminal. Tabs stay: they separate fields and start no line.
std::string EscapeControlCharacters(std::string_view aText);

// A message of the program's own (an exception's text), escaped as above but for the line breaks the
// program writes between its sentences, CR LF, each of which becomes aLineBreak; a lone CR or LF stays
// escaped. The break given ends with a tab ("\n\t", "\r\n\t"), or the text holds one after each break
// already, so that the message's further lines read as its own and no outside text it quotes (a row, a
// value of a file) can begin a line of its own.
std::string EscapeControlCharacters(std::string_view aText, std::string_view aLineBreak);
