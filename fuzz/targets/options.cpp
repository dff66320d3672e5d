// The programs' option parsers on any command line: the input's words,
// split at NUL bytes, are the arguments.  Each parse starts from a fresh
// getopt state, so parsing the same words again gives the same result; a
// usage error is one printable line that names what was typed; accepted
// options are a consistent set within the fields' limits.
#include <cstring>
#include <string>
#include <vector>
#include "fuzz/support.h"
#include "site/folder_program.h"
#include "install/options.h"

using Words = std::vector<std::string>;

// Valid UTF-8 without C0 or C1 controls or DEL, up to its one newline at
// the end.
static bool one_printable_line(const std::string& line) {
    if (line.empty() || line.back() != '\n') return false;
    size_t end = line.size() - 1;
    for (size_t i = 0; i < end;) {
        uint8_t c = uint8_t(line[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            i++;
            continue;
        }
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || i + n > end) return false;
        unsigned code = c & (0x7F >> n);
        for (size_t k = 1; k < n; k++) {
            if ((uint8_t(line[i + k]) & 0xC0) != 0x80) return false;
            code = code << 6 | (uint8_t(line[i + k]) & 0x3F);
        }
        static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
            return false;
        i += n;
    }
    return true;
}

static bool starts(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether the words hold -c in a cluster of short options or an
// abbreviation of --name (somewhere: a "--" may be a value, not the end of
// the options).
static bool given(const Words& words, char c, const char* name) {
    for (const std::string& w : words) {
        if (c && w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find(c, 1) != std::string::npos)
            return true;
        if (starts(w, "--") && w.size() > 2) {
            std::string typed =
                w.substr(2, w.find('=') == std::string::npos ? std::string::npos : w.find('=') - 2);
            if (!typed.empty() && starts(name, typed)) return true;
        }
    }
    return false;
}

// The option that a text of the form head + option + tail names, or "".
static std::string named(const std::string& text, const std::string& head,
                         const std::string& tail) {
    if (!starts(text, head) || text.size() <= head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return "";
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// A usage error of getopt's names the option as typed.
static void check_option_error(const Words& words, const std::string& text) {
    std::string o;
    if (!(o = named(text, "option '", "' needs a value")).empty()) {
        // Only the last word can lack the value that follows it: a long
        // option, or a cluster of short ones that ends in one taking a
        // value (-j).
        const std::string& last = words.back();
        FUZZ_CHECK((starts(o, "--") && last == o) ||
                   (o == "-j" && last.size() > 1 && last[0] == '-' && last[1] != '-' &&
                    last.back() == 'j'));
    } else if (!(o = named(text, "option '", "' takes no value")).empty()) {
        bool typed = false;
        for (const std::string& w : words) typed |= starts(w, o + "=");
        FUZZ_CHECK(starts(o, "--") && typed);
    } else if (!(o = named(text, "unknown option '", "'")).empty()) {
        bool typed = false;
        // A short one by its byte, '-' too ("-y-" names '--').
        if (o.size() > 2) {
            FUZZ_CHECK(starts(o, "--"));
            for (const std::string& w : words) typed |= w == o || starts(w, o + "=");
        } else {
            FUZZ_CHECK(o.size() == 2 && o[0] == '-');
            for (const std::string& w : words)
                typed |= w.size() > 1 && w[0] == '-' && w[1] != '-' &&
                         w.find(o[1], 1) != std::string::npos;
        }
        FUZZ_CHECK(typed);
    }
}

static void check_usage_error(const Words& words, const std::string& text) {
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK(one_printable_line(platform_usage_line("zol-test", text.c_str())));
    check_option_error(words, text);
}

// A fresh argv of the words (getopt_long reorders it), with storage.
struct Argv {
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

static void make_argv(const char* program, const Words& words, Argv* a) {
    a->storage.assign(1, program);
    a->storage.insert(a->storage.end(), words.begin(), words.end());
    a->pointers.clear();
    for (std::string& s : a->storage) a->pointers.push_back(s.data());
    a->pointers.push_back(nullptr);
}

// Where an option's value lies in argv: a whole word, or after a word's '='.
static bool is_value(const Argv& a, const char* value) {
    for (const std::string& w : a.storage)
        if (value >= w.data() && value <= w.data() + w.size())
            return value == w.data() || value[-1] == '=';
    return false;
}

static void check_folder(const Words& words) {
    Argv a, b;
    make_argv("zol-posttidy", words, &a);
    make_argv("zol-posttidy", words, &b);
    int argc = int(a.storage.size());
    FolderOptions o, again;
    OptionsResult r = parse_folder_options(argc, a.pointers.data(), &o);
    OptionsResult r2 = parse_folder_options(argc, b.pointers.data(), &again);
    FUZZ_CHECK(r.end == r2.end && r.usage_error == r2.usage_error);
    if (r.end == OPTIONS_USAGE) return check_usage_error(words, r.usage_error);
    FUZZ_CHECK(r.usage_error.empty());
    if (r.end == OPTIONS_HELP) {
        FUZZ_CHECK(given(words, 'h', "help"));
        return;
    }
    if (r.end == OPTIONS_VERSION) {
        FUZZ_CHECK(given(words, 'V', "version"));
        return;
    }
    FUZZ_CHECK(o.yes == again.yes && o.dry_run == again.dry_run && o.plain == again.plain &&
               o.operands == again.operands && !o.log_path == !again.log_path &&
               !o.users == !again.users);
    FUZZ_CHECK(o.operands >= 1 && o.operands <= argc);
    FUZZ_CHECK(!o.yes || given(words, 'y', "yes"));
    // --review is a dry run of its own.
    FUZZ_CHECK(!o.dry_run || given(words, 'n', "dry-run") || given(words, 0, "review"));
    FUZZ_CHECK(o.review == again.review && (!o.review || (o.dry_run && given(words, 0, "review"))));
    FUZZ_CHECK(!o.plain || given(words, 0, "plain"));
    FUZZ_CHECK(o.jobs == again.jobs && o.jobs <= JOBS_MAX);
    FUZZ_CHECK(o.jobs == 1 || given(words, 'j', "jobs"));
    FUZZ_CHECK(!o.new_only || given(words, 0, "new-only"));
    FUZZ_CHECK(o.min_age == again.min_age && o.min_age >= -1 && o.min_age <= DURATION_MAX);
    FUZZ_CHECK(o.min_age < 0 || given(words, 0, "min-age"));
    FUZZ_CHECK(!o.log_path || (is_value(a, o.log_path) && *o.log_path && given(words, 0, "log") &&
                               std::strcmp(o.log_path, again.log_path) == 0));
    if (o.users) {
        FUZZ_CHECK(is_value(a, o.users) && given(words, 0, "users"));
        FUZZ_CHECK(std::strcmp(o.users, again.users) == 0);
        FUZZ_CHECK(o.operands == argc && std::strlen(o.users) <= 62);
    }
    // The operands are words of the command line, in their order.
    size_t at = 0;
    for (int i = o.operands; i < argc; i++) {
        while (at < words.size() && words[at] != a.storage[size_t(i)]) at++;
        FUZZ_CHECK(at < words.size());
        at++;
    }
}

// A field's answer: at most width characters, no blank or control code,
// no lower-case letter.
static bool field_fits(const std::string& value, size_t width) {
    if (value.size() > width) return false;
    for (char c : value)
        if (uint8_t(c) <= ' ' || uint8_t(c) == 127 || (c >= 'a' && c <= 'z')) return false;
    return true;
}

static void check_install(const Words& words) {
    Argv a, b;
    make_argv("zol-install", words, &a);
    make_argv("zol-install", words, &b);
    int argc = int(a.storage.size());
    InstallOptions o, again;
    OptionsResult r = parse_install_options(argc, a.pointers.data(), &o);
    OptionsResult r2 = parse_install_options(argc, b.pointers.data(), &again);
    FUZZ_CHECK(r.end == r2.end && r.usage_error == r2.usage_error);
    if (r.end == OPTIONS_USAGE) return check_usage_error(words, r.usage_error);
    FUZZ_CHECK(r.usage_error.empty());
    if (r.end == OPTIONS_HELP) {
        FUZZ_CHECK(given(words, 'h', "help"));
        return;
    }
    if (r.end == OPTIONS_VERSION) {
        FUZZ_CHECK(given(words, 'V', "version"));
        return;
    }
    FUZZ_CHECK(o.yes == again.yes && o.plain == again.plain &&
               o.directory_given == again.directory_given && o.directory == again.directory &&
               o.choice == again.choice && o.network == again.network &&
               o.view_readme == again.view_readme && o.print_readme == again.print_readme &&
               o.print_name == again.print_name && !o.log_path == !again.log_path);
    FUZZ_CHECK(!o.yes || given(words, 'y', "yes"));
    FUZZ_CHECK(!o.plain || given(words, 0, "plain"));
    FUZZ_CHECK(!o.log_path || (is_value(a, o.log_path) && *o.log_path && given(words, 0, "log")));
    FUZZ_CHECK(o.directory_given || o.directory.empty());
    if (o.directory_given) FUZZ_CHECK(given(words, 0, "dir") && field_fits(o.directory, 49));
    FUZZ_CHECK(o.choice == 0 || o.choice == '1' || o.choice == '2');
    FUZZ_CHECK(o.choice != '1' || given(words, 0, "upgrade"));
    FUZZ_CHECK(o.choice != '2' || given(words, 0, "remove-old"));
    FUZZ_CHECK(o.network == 0 || (o.network >= '1' && o.network <= '3'));
    FUZZ_CHECK(o.view_readme == 0 || o.view_readme == 'N' || o.view_readme == 'Y');
    FUZZ_CHECK(o.print_readme == 0 || o.print_readme == 'N' || o.print_readme == 'Y');
    FUZZ_CHECK(o.print_readme == 'Y' || o.print_name.empty());
    if (o.print_readme == 'Y') FUZZ_CHECK(given(words, 0, "print") && field_fits(o.print_name, 23));
    // With --yes no README question is left to ask; with --remove-old none
    // of choice 1's answers is given.
    FUZZ_CHECK(!o.yes || (o.view_readme && o.print_readme));
    if (o.choice == '2')
        FUZZ_CHECK(!o.network && (o.yes ? o.view_readme == 'N' && o.print_readme == 'N'
                                        : !o.view_readme && !o.print_readme));
    // The check against the drive: C: with its root as current directory.
    if (o.directory_given) {
        std::string error = install_directory_error(o.directory.c_str());
        if (!error.empty()) {
            FUZZ_CHECK(starts(error, "--dir: the directory "));
            check_usage_error(words, error);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (fuzz_begin(), true);
    (void)ready;
    Words words;
    if (size > 0) {
        words.emplace_back();
        for (size_t i = 0; i < size; i++) {
            if (data[i] == 0)
                words.emplace_back();
            else
                words.back() += char(data[i]);
        }
    }
    check_folder(words);
    check_install(words);
    return 0;
}
