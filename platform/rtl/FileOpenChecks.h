#pragma once
// Whether a file named by the user opens, said for the user before anything reads it.

#include <string>

// Why OpenRegularFile could not open the file for reading: "Файл \"%s\" не удалось открыть: " and the
// system's reason, or what was found instead of a regular file. Empty when it opens.
std::string RegularFileOpenFailure(const std::string& aFileName);
