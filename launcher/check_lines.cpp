// tiltrun-check's report on the settings file's lines: those that count,
// those that do not, and the near misses of an orientation's header or
// exec key.
#include "launcher/check_describing.h"
#include "launcher/text.h"
#include "settings/settings_parser.h"

#include <algorithm>

namespace tiltrun {

namespace {

bool isOrientationName(std::string_view name) {
    return name == landscapeSection || name == portraitSection;
}

// The number of letters to add, remove or change to turn one name into the
// other, counted up to 3.
std::size_t lettersApart(const std::string& a, const std::string& b) {
    constexpr std::size_t far = 3;
    if (a.size() > 64 || b.size() > 64 ||
        (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) >= far) {
        return far;
    }
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return std::min(row[b.size()], far);
}

// How a line misses being an orientation's header.
enum class HeaderSlip {
    none,
    caseOrBlanks, // a header but for letter case or blanks in its brackets
    spelled,      // a header whose name is a letter or two away
    surrounded,   // blanks (or a byte order mark) around the brackets
    unclosed,     // no ] at the end
    trailed,      // something after the ], a comment too
};

struct HeaderMiss {
    HeaderSlip slip = HeaderSlip::none;
    std::string section; // the orientation meant
};

HeaderMiss headerMiss(const NumberedLine& line) {
    const auto meant = [](const std::string& name) -> std::string {
        for (const char* orientation : {landscapeSection, portraitSection}) {
            if (name == orientation || (name.size() >= 3 && lettersApart(name, orientation) < 3)) {
                return orientation;
            }
        }
        return "";
    };
    if (line.header) {
        const std::string name = folded(line.section);
        const std::string section = meant(name);
        if (section.empty() || line.section == section) {
            return {};
        }
        return {name == section ? HeaderSlip::caseOrBlanks : HeaderSlip::spelled, section};
    }
    std::string text = line.assigns ? line.key + "=" + line.value : line.key;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    const std::size_t open = text.find_first_not_of(" \t");
    if (open == std::string::npos || text[open] != '[') {
        return {};
    }
    const std::size_t close = text.find(']', open);
    const std::string section = meant(folded(
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1)));
    if (section.empty()) {
        return {};
    }
    if (close == std::string::npos) {
        return {HeaderSlip::unclosed, section};
    }
    return {folded(text.substr(close + 1)).empty() ? HeaderSlip::surrounded : HeaderSlip::trailed,
            section};
}

// The command of an entry line written as exec and a blank or a colon
// before it, instead of =, or nothing. An = later in the command ends the
// key there.
std::optional<std::string> commandWithoutEquals(const NumberedLine& line) {
    const std::size_t start = line.key.find_first_not_of(" \t");
    if (line.header || start == std::string::npos || folded(line.key.substr(start, 4)) != execKey) {
        return std::nullopt;
    }
    const std::size_t command = line.key.find_first_not_of(" \t:", start + 4);
    if (command == start + 4 || command == std::string::npos) {
        return std::nullopt;
    }
    return line.key.substr(command) + (line.assigns ? "=" + line.value : "");
}

} // namespace

bool isTold(const NumberedLine& line) {
    if (line.header) {
        return isOrientationName(line.section) || headerMiss(line).slip != HeaderSlip::none;
    }
    return folded(line.key) == execKey || headerMiss(line).slip != HeaderSlip::none ||
           commandWithoutEquals(line);
}

std::string lineNumber(std::size_t number) {
    return number ? "line " + std::to_string(number) : std::string();
}

std::vector<const NumberedLine*> execLines(const CheckReport& report) {
    std::vector<const NumberedLine*> lines;
    for (const NumberedLine& line : report.lines) {
        if (!line.header && line.section == report.plan.section && line.key == execKey) {
            lines.push_back(&line);
        }
    }
    return lines;
}

std::string countingLine(const CheckReport& report) {
    const std::vector<const NumberedLine*> lines = execLines(report);
    return lines.empty() || !lines.front()->number ? ""
                                                   : " (" + lineNumber(lines.front()->number) + ")";
}

std::string describeLongLines(const LaunchPlan& plan) {
    constexpr std::size_t named = 10;
    const std::vector<std::size_t> none;
    const std::vector<std::size_t>& lines = plan.settings ? plan.settings->longLines() : none;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < named; ++i) {
        text += "  line " + std::to_string(lines[i]) + " is longer than " +
                std::to_string(settingsLineLimit) + " bytes: tiltrun takes nothing from it\n";
    }
    if (lines.size() > named) {
        const std::size_t more = lines.size() - named;
        text += "  and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                " as long\n";
    }
    return text;
}

std::string writtenAs(const std::string& line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "as ";
    std::vector<std::string> names;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        const std::string name =
            byte == '\t' ? "<tab>"
                         : std::string("<control 0x") + hex[byte >> 4] + hex[byte & 15] + ">";
        text += name;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? ", where " : ", and ") + names[i] + " stands for " +
                (names[i] == "<tab>" ? "a tab" : "that control character");
    }
    return text;
}

std::string listedLines(const std::string& what, const std::vector<NumberedLine>& lines) {
    if (lines.empty()) {
        return what == "sections there" ? "  the file has no section headers\n" : "";
    }
    std::vector<std::string> names;
    for (const NumberedLine& line : lines) {
        names.push_back((line.header ? "[" + escaped(line.section) + "]" : quoted(line.key)) +
                        (line.number ? " (" + lineNumber(line.number) + ")" : ""));
    }
    return "  " + what + ": " + joined(names, ", ") + "\n";
}

std::string describeTextSlips(const CheckReport& report) {
    if (report.crLineEnds) {
        return "  its lines end in CR alone, not LF: tiltrun reads the whole file as one line\n";
    }
    if (report.utf16WithoutMark) {
        return "  it is written in UTF-16 without the byte order mark that tells it: tiltrun "
               "reads it as UTF-8\n";
    }
    return "";
}

std::string describeLosingLines(const CheckReport& report) {
    const std::vector<const NumberedLine*> lines = execLines(report);
    if (lines.size() < 2) {
        return "";
    }
    std::string text = "Lines that do not count:\n";
    const std::string first =
        lines.front()->number ? lineNumber(lines.front()->number) : std::string("an earlier one");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += "  " + (lines[i]->number ? lineNumber(lines[i]->number) : "another") + ": " +
                execKey + " under [" + report.plan.section + "] again; only the first, " + first +
                ", counts\n";
    }
    return text;
}

std::string describeNearMisses(const CheckReport& report) {
    std::string text;
    for (const NumberedLine& line : report.lines) {
        const std::string at = line.number ? lineNumber(line.number) + ": " : "";
        const std::string key = folded(line.key);
        const HeaderMiss miss = headerMiss(line);
        if (line.header) {
            if (miss.slip != HeaderSlip::none) {
                text += "  " + at + "section [" + escaped(line.section) + "] is not [" +
                        miss.section +
                        (miss.slip == HeaderSlip::caseOrBlanks ? "]: letter case and blanks count\n"
                                                               : "]: a letter or two differ\n");
            }
        } else if (line.key != execKey && key == execKey) {
            text += "  " + at + "key " + quoted(line.key) + " in section [" +
                    escaped(line.section) + "] is not " + execKey +
                    ": letter case and blanks count\n";
        } else if (commandWithoutEquals(line)) {
            text += "  " + at + quoted(line.key) + " has no = after " + execKey +
                    (line.assigns ? ": all before the line's first = is a key of its own\n"
                                  : ": the whole line is a key of its own\n");
        } else if (miss.slip != HeaderSlip::none) {
            const std::string whole = line.assigns ? line.key + "=" + line.value : line.key;
            text += "  " + (line.number ? at : "line ") + quoted(whole) +
                    " is not a section header: " +
                    (miss.slip == HeaderSlip::unclosed ? "it must end with ]\n"
                     : miss.slip == HeaderSlip::trailed
                         ? "nothing may follow its ], not even a comment\n"
                         : "it must begin with [ and end with ], with nothing around them\n");
        }
    }
    return text.empty() ? "" : "Near misses:\n" + text;
}

std::string nearMissFix(const CheckReport& report) {
    const std::string& section = report.plan.section;
    for (const NumberedLine& line : report.lines) {
        if (!line.number) {
            continue;
        }
        const std::string key = folded(line.key);
        const bool header = headerMiss(line).section == section;
        if (header) {
            return "write " + lineNumber(line.number) + " as [" + section + "]";
        }
        const std::optional<std::string> command = commandWithoutEquals(line);
        if (command && line.section == section) {
            return "write " + lineNumber(line.number) + " " + writtenAs(execKey + ("=" + *command));
        }
        if (!line.header && line.section == section && line.key != execKey && key == execKey) {
            const std::size_t value = line.value.find_first_not_of(" \t");
            return "write " + lineNumber(line.number) + " " +
                   writtenAs(execKey +
                             ("=" + (value == std::string::npos ? std::string()
                                                                : line.value.substr(value))));
        }
    }
    return "";
}

} // namespace tiltrun
