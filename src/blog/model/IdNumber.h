#ifndef BLOG_MODEL_ID_NUMBER_H
#define BLOG_MODEL_ID_NUMBER_H

#include <string>

/// The 64-bit id written in decimal in `text`, as `std::stoll` reads it (leading white space
/// and a sign accepted). Returns -1 when characters follow the number. Throws
/// `std::invalid_argument` when the text does not start with a number and `std::out_of_range`
/// when the number does not fit.
long long parseIdNumber(const std::string& text);

#endif
