// The command line of every tool and of the app: one parser, so each answers --help the same
// way (usage on standard output, status 0, nothing else done), words a usage error the same way
// ("lyricsim: --frames: expected a whole number from 1 to 1000000000, got 'x'") and exits 2
// after one.
#pragma once

#include <charconv>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lirik::cli {

inline constexpr int k_usage_status = 2;

// A command line the program cannot run with; the message follows "TOOL: ".
struct UsageError {
    std::string message;
};

// The word as a message shows it: quoted, short, with unprintable bytes escaped.
std::string shown(std::string_view word);

// The whole of `text` as a whole number from `least` to `most`, or a UsageError naming `name`.
template <std::integral T>
T whole(std::string_view name, std::string_view text, T least, T most) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        throw UsageError{std::string(name) + ": expected a whole number from " +
                         std::to_string(least) + " to " + std::to_string(most) + ", got " +
                         shown(text)};
    return value;
}

// The whole of `text` as a finite number from `least` to `most`; `what` names it in the
// message ("seconds" gives "expected seconds from 0 to 86400").
double real(std::string_view name, std::string_view text, double least, double most,
            std::string_view what = "a number");

// What an option stores into: the value itself, or an optional of it.
template <typename T>
struct Stored {
    using type = T;
};
template <typename T>
struct Stored<std::optional<T>> {
    using type = T;
};
template <typename Out>
using StoredT = std::type_identity_t<typename Stored<Out>::type>;

class CommandLine {
  public:
    // `forms`: what follows the program's name on each usage line ("[options] SLOT OUT");
    // `about`: what it does, for --help.
    CommandLine(std::string program, std::vector<std::string> forms, std::string about);

    void flag(const std::string& name, const std::string& help, bool& out, bool value = true);
    void text(const std::string& name, const std::string& metavar, const std::string& help,
              std::string& out);
    void text(const std::string& name, const std::string& metavar, const std::string& help,
              std::optional<std::string>& out);
    template <typename Out>
    requires std::integral<StoredT<Out>>
    void whole(const std::string& name, const std::string& metavar, const std::string& help,
               Out& out, StoredT<Out> least, StoredT<Out> most) {
        option(name, metavar, help, [&out, name, least, most](std::string_view v) {
            out = cli::whole<StoredT<Out>>(name, v, least, most);
        });
    }
    template <typename Out>
    void real(const std::string& name, const std::string& metavar, const std::string& help,
              Out& out, double least, double most, const std::string& what = "a number") {
        option(name, metavar, help, [&out, name, least, most, what](std::string_view v) {
            out = cli::real(name, v, least, most, what);
        });
    }
    // One of a few words, each standing for a value.
    template <typename T>
    void choice(const std::string& name, const std::string& help, T& out,
                std::vector<std::pair<std::string, T>> words) {
        std::string metavar;
        for (const auto& w : words)
            metavar += (metavar.empty() ? "" : "|") + w.first;
        option(name, metavar, help, [&out, name, words = std::move(words)](std::string_view v) {
            for (const auto& [word, value] : words) {
                if (v == word) {
                    out = value;
                    return;
                }
            }
            throw UsageError{name + ": expected " + listed(words) + ", got " + shown(v)};
        });
    }
    // Any other option with a value: `read` stores it or throws a UsageError.
    void option(const std::string& name, const std::string& metavar, const std::string& help,
                std::function<void(std::string_view)> read);
    // The words that are not options, in order, named for the messages ({"PACK_DIR", "OUT_DIR"});
    // the first `least` must be there (all of them by default). Without this call any such word
    // is an error.
    void operands(std::vector<std::string>& out, std::vector<std::string> names,
                  std::optional<std::size_t> least = std::nullopt);
    // Adds --version, which prints `text` and exits 0.
    void version(std::string text);

    // Reads the command line, then runs `check` (the rules over several options, throwing a
    // UsageError). Null when the program goes on; otherwise its exit status, with what it
    // printed: 0 after --help or --version, 2 after a usage error.
    std::optional<int> parse(int argc, const char* const* argv,
                             const std::function<void()>& check = {});

    std::string usage() const;  // the usage lines
    std::string help() const;   // the usage lines, what the program does, and every option

  private:
    struct Option {
        std::string name, metavar, help;
        std::function<void(std::string_view)> read;  // empty for a flag
        std::function<void()> set;                   // a flag's effect
    };

    template <typename T>
    static std::string listed(const std::vector<std::pair<std::string, T>>& words) {
        std::string out;
        for (std::size_t i = 0; i < words.size(); ++i)
            out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
        return out;
    }

    const Option* find(std::string_view name) const;
    void read(int argc, const char* const* argv);
    void count_operands() const;
    int refuse(const std::string& message) const;

    std::string m_program;
    std::vector<std::string> m_forms;
    std::string m_about;
    std::vector<Option> m_options;
    std::vector<std::string>* m_operands = nullptr;
    std::vector<std::string> m_operand_names;
    std::size_t m_least_operands = 0;
    std::optional<std::string> m_version;
    enum class Asked { run, help, version } m_asked = Asked::run;
};

}  // namespace lirik::cli
