#pragma once

#include <string>

// The program's own texts as the tests expect to see them on the screen.
namespace tovrin::texts {

inline const std::string kTitle = "  Tovrin 1.00 * Deletes message files in listed areas";
inline const std::string kThanks = "Thank you for using Tovrin v1.00";
inline const std::string kNotice = "Deletes message files in listed areas";
inline const std::string kNotHere = "TOVRIN.BBS is not in the current directory!";
inline const std::string kNoWord =
    "Your TOVRIN.BBS must have only the name of the directory on each line.";
inline const std::string kCorrect = "Please correct this problem and try again.";
inline const std::string kReport2 =
    "Please make sure your directories are properly named in your TOVRIN.BBS file.";
inline const std::string kNone = "No *.MSG files to Krop in ";
inline const std::string kKropping = "Kropping *.MSG files in ";

// The first line of the report on a bad list line.
inline std::string Invalid(const std::string& line) {
  return line + " doesn't appear to be a valid directory.";
}

}  // namespace tovrin::texts
