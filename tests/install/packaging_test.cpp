// The product's packaging fits the copy list: counts, order, extensions,
// 8.3 names, and no two files of the list land on the same target name.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "install/packaging.h"

namespace {

// Checks the packaging tables as data, without copying a file. The small helpers split and
// validate names; the first test looks at each list by itself, the second pools all names in sets
// to find clashes, and the third compares the rows of copy_list with a table written out here. A
// file added to or dropped from a list therefore also changes the totals expected in the second
// test.
bool valid_83(const std::string& name) {
    size_t dot = name.find('.');
    // The missing dot is tested first, since the length arithmetic after it relies on a real
    // position. ZOLALARM.COM just fits, with the dot at 8 and three characters behind it.
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() - dot - 1 > 3 ||
        name.size() - dot - 1 == 0)
        return false;
    for (size_t i = 0; i < name.size(); i++) {
        char ch = name[i];
        // Only the first dot passes, so a second one makes the name invalid. Lower case is refused
        // too, as are the punctuation marks DOS itself would allow.
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || (ch == '.' && i == dot);
        if (!ok) return false;
    }
    return true;
}

std::string stem(const std::string& name) {
    return name.substr(0, name.find('.'));
}
// The result keeps its dot, as in .HLP. A name without a dot makes substr throw, whereas stem
// returns such a name whole.
std::string ext(const std::string& name) {
    return name.substr(name.find('.'));
}

std::vector<std::string> list(const char* const* names, unsigned count) {
    return std::vector<std::string>(names, names + count);
}

TEST(Packaging, ListsFitTheCopyList) {
    auto help = list(help_files, HELP_FILE_COUNT);
    auto utilities = list(utility_programs, UTILITY_COUNT);
    auto data = list(data_files, DATA_FILE_COUNT);
    auto kernels = list(kernel_files, KERNEL_COUNT);
    auto modules = list(module_files, MODULE_COUNT);

    for (const auto& n : help) EXPECT_EQ(ext(n), ".HLP") << n;
    EXPECT_TRUE(std::is_sorted(help.begin(), help.end()));
    EXPECT_TRUE(std::is_sorted(modules.begin(), modules.end()));
    for (const auto& n : modules) EXPECT_EQ(ext(n), ".MOD") << n;
    // The modules are the help files' twenty and one more.
    std::set<std::string> helped, without_help;
    for (const auto& n : help) helped.insert(stem(n));
    // Collects the modules that have no help file of the same stem; exactly one is expected. The
    // size of helped, checked below, shows that no two help files share a stem.
    for (const auto& n : modules)
        if (!helped.count(stem(n))) without_help.insert(n);
    EXPECT_EQ(without_help.size(), 1u);
    EXPECT_EQ(helped.size(), HELP_FILE_COUNT);

    EXPECT_EQ(ext(utilities[0]), ".COM");
    EXPECT_EQ(ext(utilities[1]), ".COM");
    // The order inside the list counts here: two .COM programs, then four .EXE, with two of them
    // tied to their index. The data files are split the same way, three .TP and then three .ZOL,
    // so both lists need at least six entries.
    for (int i = 2; i < 6; i++) EXPECT_EQ(ext(utilities[i]), ".EXE");
    EXPECT_EQ(utilities[2], "CALMOVE.EXE");
    EXPECT_EQ(utilities[4], "POSTTIDY.EXE");

    for (int i = 0; i < 3; i++) EXPECT_EQ(ext(data[i]), ".TP");
    for (int i = 3; i < 6; i++) EXPECT_EQ(ext(data[i]), ".ZOL");
    for (const auto& n : kernels) EXPECT_EQ(ext(n), ".KER");
}

TEST(Packaging, EveryNameIsValidAndEveryTargetDistinct) {
    // Targets are the names in the install directory, sources the names on the disks. Both begin
    // with the five files that copy_list names singly.
    std::set<std::string> targets = {"ZOL.MAC", "ZOL.USR", "ZOLDEF.CF5", "README.DOC", "ZOL.COM"};
    std::set<std::string> sources = targets;
    // INSTALL.EXE is only a source: it is on the disk but is not copied.
    sources.insert("INSTALL.EXE");
    unsigned count = unsigned(targets.size());
    auto add = [&](const char* const* names, unsigned n) {
        for (unsigned i = 0; i < n; i++) {
            EXPECT_TRUE(valid_83(names[i])) << names[i];
            targets.insert(names[i]);
            sources.insert(names[i]);
            // Counts every name, even one the set already holds, so a duplicate shows up as a set
            // smaller than the count.
            count++;
        }
    };
    add(help_files, HELP_FILE_COUNT);
    add(utility_programs, UTILITY_COUNT);
    add(data_files, DATA_FILE_COUNT);
    add(kernel_files, KERNEL_COUNT);
    add(module_files, MODULE_COUNT);
    for (unsigned i = 0; i < RESIDENT_COUNT; i++) {
        // Five is the most that fits: ZOL in front of the name, or IPX behind it, fills the eight
        // characters. With the dot, the extension and the terminator that takes all 13 bytes of
        // the buffers below.
        EXPECT_LE(std::string(resident_programs[i]).size(), 5u);
        char target[13];
        resident_target_name(target, resident_programs[i]);
        EXPECT_TRUE(valid_83(target)) << target;
        EXPECT_EQ(std::string(target), "ZOL" + std::string(resident_programs[i]) + ".COM");
        targets.insert(target);
        count++;
        // The answers are the characters typed, not the numbers 1 to 3. Each picks another source
        // file, but all three are installed under the one target name.
        for (unsigned answer : {'1', '2', '3'}) {
            char source[13];
            resident_source_name(source, resident_programs[i], answer);
            EXPECT_TRUE(valid_83(source)) << source;
            // The insert fails if a variant has the name of any other file on the disks, not just
            // of another variant.
            EXPECT_TRUE(sources.insert(source).second) << source;
        }
    }
    EXPECT_EQ(count, 64u); // 36 files of the first disk, 28 of the second
    EXPECT_EQ(targets.size(), 64u);
    // Four residents are among the 64 targets. The other 60 keep their names, INSTALL.EXE makes
    // 61, and 4 x 3 variants bring it to 73.
    EXPECT_EQ(sources.size(), 73u); // with INSTALL.EXE and the three variants each

    char source[13];
    resident_source_name(source, "ALARM", '1');
    EXPECT_STREQ(source, "ALARM.COM");
    resident_source_name(source, "ALARM", '2');
    EXPECT_STREQ(source, "ALARMNB.COM");
    resident_source_name(source, "ALARM", '3');
    EXPECT_STREQ(source, "ALARMIPX.COM");
}

// The copy list runs the rows in their fixed order, disks, operations and
// counts, over the packaging's lists.
TEST(Packaging, CopyListRows) {
    // The expected rows. Should COPY_ROW_COUNT grow, the entries not filled in here are zero and
    // their null first name fails the comparison; should it shrink, the initializer no longer
    // compiles.
    struct Row {
        bool program_disk;
        CopyOperation operation;
        const char* first;
        unsigned count;
    } want[COPY_ROW_COUNT] = {
        {false, COPY_IF_ABSENT, "ZOL.MAC", 1},
        {false, COPY_IF_ABSENT, "ZOL.USR", 1},
        {false, COPY_PRODUCT_FILE, "ZOLDEF.CF5", 1},
        {false, COPY_PRODUCT_FILE, help_files[0], HELP_FILE_COUNT},
        {false, COPY_PRODUCT_FILE, utility_programs[0], UTILITY_COUNT},
        {false, COPY_PRODUCT_FILE, "README.DOC", 1},
        {false, COPY_IF_ABSENT, data_files[0], DATA_FILE_COUNT},
        {true, COPY_PRODUCT_FILE, "ZOL.COM", 1},
        {true, COPY_RESIDENT, resident_programs[0], RESIDENT_COUNT},
        {true, COPY_PRODUCT_FILE, kernel_files[0], KERNEL_COUNT},
        {true, COPY_PRODUCT_FILE, module_files[0], MODULE_COUNT},
    };
    std::set<std::string> kinds;
    for (unsigned r = 0; r < COPY_ROW_COUNT; r++) {
        const CopyRow& row = copy_list[r];
        EXPECT_EQ(row.program_disk, want[r].program_disk) << "row " << r + 1;
        EXPECT_EQ(row.operation, want[r].operation) << "row " << r + 1;
        // Only the first name of a row is compared, by its text; the count covers the length of
        // the list, and the tests above cover the names.
        EXPECT_STREQ(row.names[0], want[r].first) << "row " << r + 1;
        EXPECT_EQ(row.count, want[r].count) << "row " << r + 1;
        EXPECT_TRUE(kinds.insert(row.kind).second) << row.kind;
    }
}

} // namespace
