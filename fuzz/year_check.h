// Reads a year file back field by field, independently of the store's own
// decoding, and checks what a file the store made from nothing must hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ReadAppointment {
    unsigned index; // of the day in the file's index
    unsigned hour, minute;
    bool marked;
    std::string text;
};

// Every slot is reached exactly once from the index, every list ends,
// every appointment is in time order under the right day with its busy
// bit set.  The appointments, day by day in list order.
std::vector<ReadAppointment> check_year_file(const std::string& bytes, unsigned year);
