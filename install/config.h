// Configuration conversion: the template ZOLDEF.CF5 and a ZOL.CF5 for
// each directory, carried over from an old ZOL.CFG where one can be used.
#pragma once
#include <cstdint>

void load_default_config();
// directory: a prefix ending in a backslash.
void convert_user_config(const char* directory);

// Layout of ZOLDEF.CF5 and ZOL.CF5 (7680 bytes): signature, settings block
// A, a zero gap, settings block B, a zero gap, the menu block.
enum : unsigned {
    CF5_SIGNATURE_SIZE = 16,
    CF5_BLOCK_A_OFFSET = 16,
    CF5_BLOCK_A_SIZE = 32,
    CF5_GAP1_SIZE = 32,
    CF5_BLOCK_B_OFFSET = 80,
    CF5_BLOCK_B_SIZE = 152,
    CF5_GAP2_SIZE = 280,
    CF5_MENU_OFFSET = 512,
    CF5_MENU_SIZE = 7168,
    CF5_FILE_SIZE = 7680,
};

// The template as held in memory, filled once by load_default_config.
struct DefaultConfig {
    uint8_t signature[CF5_SIGNATURE_SIZE];
    uint8_t block_a[CF5_BLOCK_A_SIZE];
    uint8_t block_b[CF5_BLOCK_B_SIZE];
    uint8_t* menu; // CF5_MENU_SIZE bytes from the heap, never released
};
extern DefaultConfig default_config;
