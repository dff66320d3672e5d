/*
 * Turns command-line arguments into a checked set of calendar options, with dates held as day
 * numbers so that later code compares plain integers. The parser first fills the result with
 * defaults, then takes one option at a time and returns at the first help, version or usage
 * outcome. Rules that involve several options wait until the loop is over, so the order in which
 * they were typed does not matter. Year and date limits are gathered in local variables and joined
 * into one range at the very end. getopt's global variables are shared state here, so two parses
 * must not run at once.
 */
#include "calendar/options.h"
#include <getopt.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include "site/folder_program.h"
#include "site/users.h"

enum : int { YEAR_LOWEST = 1000, YEAR_HIGHEST = 9999 };
// These stand for an absent limit. As the extreme values they drop out of the max and min that
// join the ranges.
enum : int64_t { ALL_DAYS_FIRST = INT64_MIN, ALL_DAYS_LAST = INT64_MAX };

int64_t calendar_day_number(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // Day 0 is 1 January 1922, so 2 January 1922 gives 1 and 31 December 1921 gives -1.
    return (sys_days{std::chrono::year{year} / month / day} - sys_days{1922y / January / 1})
        .count();
}

// A year of four digits.
static bool parse_year(const char* text, int* year) {
    // Checking for exactly four digits first keeps out signs and spaces and means atoi cannot
    // overflow; "0999" passes here but fails the range below.
    if (std::strlen(text) != 4 || std::strspn(text, "0123456789") != 4) return false;
    *year = std::atoi(text);
    return *year >= YEAR_LOWEST && *year <= YEAR_HIGHEST;
}

// A date as YYYY-MM-DD that the calendar has.
static bool parse_date(const char* text, int64_t* day_number) {
    char year_text[5];
    // The length is tested first, so every fixed index used below lies inside the text.
    if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    std::memcpy(year_text, text, 4);
    year_text[4] = 0;
    int year;
    if (!parse_year(year_text, &year)) return false;
    for (int i : {5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    unsigned month = unsigned((text[5] - '0') * 10 + (text[6] - '0'));
    unsigned day = unsigned((text[8] - '0') * 10 + (text[9] - '0'));
    // This must come before the conversion to a day number, which would turn 2023-02-29 into 1
    // March instead of failing.
    if (!std::chrono::year_month_day{std::chrono::year{year} / month / day}.ok()) return false;
    *day_number = calendar_day_number(year, month, day);
    return true;
}

OptionsResult parse_calendar_options(int argc, char** argv, CalendarOptions* out) {
    enum {
        // Starting at 256 keeps the long options' codes apart from every character getopt_long can
        // return, including 'h', 'V', 'j', '?' and ':'.
        HELP = 256,
        VERSION,
        LOG,
        USERS,
        ICS,
        COUNT,
        YEAR,
        FROM,
        TO,
        SYSLOG,
        VDIR,
        CALDAV,
        NETRC,
        CACERT,
        TIMEOUT,
        JOBS
    };
    // With a null flag pointer in each row, getopt_long returns the row's last value; the all-zero
    // row ends the table.
    static const option options[] = {
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {"log", required_argument, nullptr, LOG},
        {"users", required_argument, nullptr, USERS},
        {"ics", required_argument, nullptr, ICS},
        {"count", no_argument, nullptr, COUNT},
        {"year", required_argument, nullptr, YEAR},
        {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},
        {"syslog", no_argument, nullptr, SYSLOG},
        {"vdir", required_argument, nullptr, VDIR},
        {"caldav", required_argument, nullptr, CALDAV},
        {"netrc", required_argument, nullptr, NETRC},
        {"cacert", required_argument, nullptr, CACERT},
        {"timeout", required_argument, nullptr, TIMEOUT},
        {"jobs", required_argument, nullptr, JOBS},
        {nullptr, 0, nullptr, 0},
    };
    *out =
        CalendarOptions{nullptr, nullptr, nullptr, nullptr,        nullptr,       nullptr, nullptr,
                        30,      false,   false,   ALL_DAYS_FIRST, ALL_DAYS_LAST, argc,    1};
    int64_t from = ALL_DAYS_FIRST, to = ALL_DAYS_LAST, year_first = ALL_DAYS_FIRST,
            year_last = ALL_DAYS_LAST;
    // Stops getopt_long from printing its own messages, as errors go back to the caller as text.
    opterr = 0;
    optind = 0; // a full reset of getopt's state
    // The leading colon makes a missing argument come back as ':' rather than '?', so the two
    // errors can be told apart.
    for (int c; (c = getopt_long(argc, argv, ":hVj:", options, nullptr)) != -1;) {
        int year;
        switch (c) {
            case 'h':
            case HELP: return {OPTIONS_HELP, ""};
            case 'V':
            case VERSION: return {OPTIONS_VERSION, ""};
            case LOG:
                if (!*optarg) return {OPTIONS_USAGE, "--log: the file name is empty"};
                // The pointer goes straight into argv with no copy, so argv's strings must outlive
                // the options.
                out->log_path = optarg;
                break;
            case USERS: out->users = optarg; break;
            case ICS:
                if (!*optarg) return {OPTIONS_USAGE, "--ics: the file name is empty"};
                out->ics = optarg;
                break;
            case VDIR:
                if (!*optarg) return {OPTIONS_USAGE, "--vdir: the folder name is empty"};
                out->vdir = optarg;
                break;
            case CALDAV:
                if (std::strncmp(optarg, "https://", 8) != 0 &&
                    std::strncmp(optarg, "http://", 7) != 0)
                    return {OPTIONS_USAGE, std::string("--caldav: ") + optarg +
                                               " is not an http:// or https:// URL"};
                out->caldav = optarg;
                break;
            case NETRC:
                if (!*optarg) return {OPTIONS_USAGE, "--netrc: the file name is empty"};
                out->netrc = optarg;
                break;
            case CACERT:
                if (!*optarg) return {OPTIONS_USAGE, "--cacert: the file name is empty"};
                out->cacert = optarg;
                break;
            case TIMEOUT: {
                char* end;
                long seconds = std::strtol(optarg, &end, 10);
                // "30s" fails because end stops at the 's'; a number too large for long is clamped
                // by strtol and then fails the upper limit.
                if (!*optarg || *end || seconds < 1 || seconds > 3600)
                    return {OPTIONS_USAGE, std::string("--timeout: ") + optarg +
                                               " is not a number of seconds from 1 to 3600"};
                out->timeout = seconds;
                break;
            }
            case COUNT: out->count = true; break;
            case SYSLOG: out->syslog = true; break;
            case 'j':
            case JOBS: {
                long jobs = parse_jobs(optarg);
                // Only a negative result is a refusal, since 0 is a valid count; the test must
                // precede the cast to unsigned.
                if (jobs < 0) return {OPTIONS_USAGE, jobs_usage_error(optarg)};
                out->jobs = unsigned(jobs);
                break;
            }
            case YEAR:
                if (!parse_year(optarg, &year))
                    return {OPTIONS_USAGE,
                            std::string("--year: ") + optarg + " is not a year of four digits"};
                year_first = calendar_day_number(year, 1, 1);
                year_last = calendar_day_number(year, 12, 31);
                break;
            case FROM:
                if (!parse_date(optarg, &from))
                    return {OPTIONS_USAGE, std::string("--from: ") + optarg +
                                               " is not a date (YYYY-MM-DD) of the calendar"};
                break;
            case TO:
                if (!parse_date(optarg, &to))
                    return {OPTIONS_USAGE, std::string("--to: ") + optarg +
                                               " is not a date (YYYY-MM-DD) of the calendar"};
                break;
            // Both '?' and ':' arrive here, and c is passed on so that the message can depend on
            // which it was.
            default: return {OPTIONS_USAGE, platform_option_text(argv, c)};
        }
    }
    // getopt_long has moved the operands behind the options by now, so this equals argc when there
    // are none.
    out->operands = optind;
    if (out->users && optind < argc)
        return {OPTIONS_USAGE, "--users and FOLDER operands do not go together"};
    if (out->users && !users_directory_fits(out->users))
        return {OPTIONS_USAGE, "--users: the directory has more than 62 characters"};
    // Each comparison counts as 0 or 1, so the sum is the number of export targets given.
    if ((out->ics != nullptr) + (out->vdir != nullptr) + (out->caldav != nullptr) > 1)
        return {OPTIONS_USAGE, "--ics, --vdir and --caldav do not go together"};
    if ((out->netrc || out->cacert) && !out->caldav)
        return {OPTIONS_USAGE, "--netrc and --cacert go with --caldav"};
    if (from != ALL_DAYS_FIRST && to != ALL_DAYS_LAST && from > to)
        return {OPTIONS_USAGE, "--from: the date is after the date of --to"};
    // The overlap of both ranges is kept: --year 1923 spans 365 to 729, and adding --from
    // 1923-06-01 (516) leaves 516 to 729. Ranges that do not meet leave first_day greater than
    // last_day.
    out->first_day = std::max(from, year_first);
    out->last_day = std::min(to, year_last);
    return {OPTIONS_RUN, ""};
}
