// Text for the user: names shown so that their blanks and control
// characters show, and lists joined for one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

// A name in double quotes, so that its blanks show, with its control
// characters and double quotes escaped.
std::string quoted(std::string_view text);
// The same escapes, without the quotes around: a line of the file.
std::string escaped(std::string_view text);

// The parts with `separator` between each two.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);

// The text without the blanks around it, in lower case (ASCII only: the
// names it is compared with are).
std::string folded(std::string_view text);

} // namespace tiltrun
