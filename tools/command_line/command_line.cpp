/*
 * Reads a program's command line against options and operands declared beforehand, and produces
 * its usage and help text. Each declared option carries a callback that stores its value in the
 * caller's variable, so options and operands are declared first and parse comes after. Parsing
 * looks for a call for help or the version, then acts on the words from left to right, then counts
 * the operands. A UsageError thrown along the way, by a callback too, becomes a message on
 * standard error and an exit status.
 */
#include "command_line/command_line.h"

#include <cmath>
#include <iostream>

#include "content/text_source.h"

namespace lirik::cli {

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same double, so a
// bound of 0.5 shows as "0.5" where to_string gives "0.500000".
std::string number_text(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string(text, end) : std::to_string(value);
}

}  // namespace

std::string shown(std::string_view word) {
    return content::text::quoted(word);
}

double real(std::string_view name, std::string_view text, double least, double most,
            std::string_view what) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "5x". The isfinite test is needed for
    // "nan", which from_chars accepts and which would pass both range comparisons.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
        value < least || value > most)
        throw UsageError{std::string(name) + ": expected " + std::string(what) + " from " +
                         number_text(least) + " to " + number_text(most) + ", got " + shown(text)};
    return value;
}

CommandLine::CommandLine(std::string program, std::vector<std::string> forms, std::string about)
    : m_program(std::move(program)), m_forms(std::move(forms)), m_about(std::move(about)) {
    if (m_forms.empty()) m_forms.emplace_back("[options]");
}

void CommandLine::flag(const std::string& name, const std::string& help, bool& out, bool value) {
    // The empty reader marks an option that takes no value. The callback keeps a reference, so the
    // variable must outlive parsing.
    m_options.push_back({name, {}, help, {}, [&out, value] { out = value; }});
}

void CommandLine::text(const std::string& name, const std::string& metavar, const std::string& help,
                       std::string& out) {
    option(name, metavar, help, [&out](std::string_view v) { out = std::string(v); });
}

void CommandLine::text(const std::string& name, const std::string& metavar, const std::string& help,
                       std::optional<std::string>& out) {
    option(name, metavar, help, [&out](std::string_view v) { out = std::string(v); });
}

void CommandLine::option(const std::string& name, const std::string& metavar,
                         const std::string& help, std::function<void(std::string_view)> read) {
    m_options.push_back({name, metavar, help, std::move(read), {}});
}

void CommandLine::operands(std::vector<std::string>& out, std::vector<std::string> names,
                           std::optional<std::size_t> least) {
    m_operands = &out;
    // Must come before the names are moved away on the next line: without a given minimum, every
    // named operand is required.
    m_least_operands = least.value_or(names.size());
    m_operand_names = std::move(names);
}

void CommandLine::count_operands() const {
    if (!m_operands) return;
    const std::vector<std::string>& words = *m_operands;
    if (words.size() > m_operand_names.size())
        throw UsageError{"unexpected argument " + shown(words[m_operand_names.size()])};
    if (words.size() >= m_least_operands) return;
    std::string wanted;
    // Joins the names as prose: A, B and C give "A, B and C". The minimum must not exceed the
    // number of names, which are indexed up to it.
    for (std::size_t i = 0; i < m_least_operands; ++i)
        wanted += (i == 0 ? "" : i + 1 == m_least_operands ? " and " : ", ") + m_operand_names[i];
    throw UsageError{"expected " + wanted};
}

void CommandLine::version(std::string text) {
    m_version = std::move(text);
}

const CommandLine::Option* CommandLine::find(std::string_view name) const {
    for (const Option& o : m_options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

void CommandLine::read(int argc, const char* const* argv) {
    // A call for help is answered whatever else the line holds, before any of it is acted on.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Words after "--" are operands, so a "--help" there is not a call for help.
        if (word == "--") break;
        if (word == "--help" || word == "-h") m_asked = Asked::help;
        // Help wins over version in either order. With no version text set, the word falls through
        // to the second pass and is refused as unknown unless declared.
        if (word == "--version" && m_version && m_asked == Asked::run) m_asked = Asked::version;
    }
    if (m_asked != Asked::run) return;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (options_end || word == "-" || !word.starts_with('-')) {
            if (!m_operands) throw UsageError{"unexpected argument " + shown(word)};
            m_operands->emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        // "--name=value" is "--name value".
        const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        // The first equals sign splits the word: "--out=a=b" gives the name "--out" and the value
        // "a=b". Without one, npos makes the name the whole word.
        const std::string_view name = word.substr(0, equals);
        const Option* o = find(name);
        if (!o) throw UsageError{"unknown option " + shown(name)};
        if (!o->read) {
            if (equals != std::string_view::npos)
                throw UsageError{std::string(name) + ": takes no value"};
            o->set();
            continue;
        }
        if (equals != std::string_view::npos) {
            o->read(word.substr(equals + 1));
        } else if (i + 1 < argc) {
            // The next word is taken whatever it looks like, so "-5" can be a value; the increment
            // keeps it from being read again as an option.
            o->read(argv[++i]);
        } else {
            throw UsageError{std::string(name) + ": expected a value"};
        }
    }
}

// An empty result tells the caller to carry on; otherwise it holds the exit status. Variables may
// already have been changed when a later word is refused.
std::optional<int> CommandLine::parse(int argc, const char* const* argv,
                                      const std::function<void()>& check) {
    try {
        read(argc, argv);
        if (m_asked == Asked::run) {
            count_operands();
            if (check) check();
        }
    } catch (const UsageError& e) {
        return refuse(e.message);
    }
    if (m_asked == Asked::run) return std::nullopt;
    std::cout << (m_asked == Asked::help ? help() : *m_version + "\n") << std::flush;
    // The flush above comes first so that a failed write, such as to a full disk, shows in the
    // stream's state here.
    if (!std::cout) {
        std::cerr << m_program << ": cannot write to standard output\n";
        return 1;
    }
    return 0;
}

int CommandLine::refuse(const std::string& message) const {
    std::cerr << m_program << ": " << message << "\n"
              << usage() << m_program << " --help lists every option.\n";
    return k_usage_status;
}

std::string CommandLine::usage() const {
    std::string out;
    for (std::size_t i = 0; i < m_forms.size(); ++i)
        out += (i == 0 ? "usage: " : "       ") + m_program + " " + m_forms[i] + "\n";
    return out;
}

std::string CommandLine::help() const {
    struct Row {
        std::string left, help;
    };
    std::vector<Row> rows;
    for (const Option& o : m_options)
        rows.push_back({o.name + (o.metavar.empty() ? "" : " " + o.metavar), o.help});
    rows.push_back({"-h, --help", "print this help and exit"});
    if (m_version) rows.push_back({"--version", "print the version and exit"});
    std::size_t width = 0;
    for (const Row& r : rows)
        width = std::max(width, r.left.size());

    std::string out = usage() + (m_about.empty() ? "" : "\n" + m_about + "\n") + "\noptions:\n";
    for (const Row& r : rows) {
        // Two leading spaces, the padded left column and a gap of two put the help at width + 4,
        // the indent used for its further lines.
        std::string line = "  " + r.left + std::string(width - r.left.size() + 2, ' ');
        // A help of several lines keeps its column.
        for (const char c : r.help)
            line += c == '\n' ? "\n" + std::string(width + 4, ' ') : std::string(1, c);
        out += line + "\n";
    }
    return out;
}

}  // namespace lirik::cli
