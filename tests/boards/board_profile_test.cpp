// Board profiles: a good one gives the header and linker script an image
// build needs; a missing, unknown or bad field, overlapping devices, a
// device inside RAM or an image place outside it is refused with one line
// that names the field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

#include "tools/common/board_profile.h"

namespace {

using mipsmon::BoardProfileError;
using mipsmon::parse_board_profile;
using nlohmann::json;

// The contest SoC's profile: repeating RAM, reset through it, a byte
// console, the end byte.
json good() {
  // Every refusal case below starts from this profile and changes or removes one field, so it must
  // stay accepted.
  return json::parse(R"({
    "name": "t", "byte_order": "little",
    "ram": {"base": "0x0", "size": "0x100000", "repeats": true},
    "link": "0x80000000", "reset": "0xbfc00000",
    "console": {"address": "0xbfaffff0", "width": 1},
    "end": {"byte": "0xff"}, "count": true})");
}

TEST(BoardProfile, GoodProfileGivesTheImageItsAddresses) {
  const auto p = parse_board_profile(good().dump());
  // The RAM end is the link address plus the RAM size: 0x80000000 + 0x100000.
  EXPECT_EQ(p.ram_end(), 0x80100000u);
  // The stack top sits 32 bytes below the RAM end, the 0x800fffe0 that the linker script must
  // carry.
  EXPECT_EQ(p.stack_top(), 0x80100000u - 32);
  const std::string h = mipsmon::board_header(p);
  EXPECT_NE(h.find("#define KOLU_PROFILE_CONSOLE_DATA 0xbfaffff0\n"), std::string::npos) << h;
  // The console names no status register, so the header's status define is 0.
  EXPECT_NE(h.find("#define KOLU_PROFILE_CONSOLE_STATUS 0\n"), std::string::npos) << h;
  EXPECT_NE(h.find("#define KOLU_PROFILE_END_BYTE 255\n"), std::string::npos) << h;
  // The end entry has only a byte, so its status define is 0 too; the byte 0xff appears as decimal
  // 255.
  EXPECT_NE(h.find("#define KOLU_PROFILE_END_STATUS 0\n"), std::string::npos) << h;
  const std::string ld = mipsmon::board_linker_script(p);
  EXPECT_NE(ld.find("KOLU_STACK_TOP = 0x800fffe0;"), std::string::npos) << ld;
}

// With a stride of 4, the 16550's line status register, register 5, lands at 0xb0401000 + 5*4 =
// 0xb0401014; 0x20 is its transmit-holding-empty bit, used as both the mask and the ready value.
TEST(BoardProfile, Uart16550PlacesItsStatusByStride) {
  json j = good();
  j["console"] = {{"uart16550", "0xb0401000"}, {"stride", 4}};
  const auto p = parse_board_profile(j.dump());
  ASSERT_TRUE(p.console.status.has_value());
  EXPECT_EQ(p.console.status->address, 0xb0401014u);
  EXPECT_EQ(p.console.mask, 0x20u);
  EXPECT_EQ(p.console.ready, 0x20u);
}

// One refusal case: the test changes good() at pointer and expects the error message to start with
// field.
struct Bad {
  const char* name;
  const char* pointer;  // the JSON pointer changed (or removed: null value)
  json value;
  const char* field;    // what the refusal starts with
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

// The name of each case is also its test name, so it may hold only letters, digits and
// underscores.
const Bad kBad[] = {
    {"missing_console", "/console", nullptr, "console: missing"},
    {"unknown_field", "/colour", "blue", "colour: unknown field"},
    {"unknown_nested_field", "/ram/bsae", "0x0", "ram.bsae: unknown field"},
    {"bad_number", "/link", "0x8000zz00", "link: \"0x8000zz00\" is not a number"},
    {"number_over_32_bits", "/ram/size", "0x100000000", "ram.size: more than 32 bits"},
    {"ram_too_small", "/ram/size", "0x8000", "ram.size: less than 64 KiB"},
    {"ram_past_kseg1", "/ram/size", "0x30000000", "ram.size: RAM reaches past physical 0x1fffffff"},
    {"repeats_needs_power_of_two", "/ram/size", "0x180000", "ram.repeats: repeating RAM needs a power-of-two size"},
    {"link_outside_ram", "/link", "0x80200000", "link: 0x80200000 is not in RAM"},
    {"link_in_kuseg", "/link", "0x00000000", "link: 0x00000000 is not in kseg0 or kseg1"},
    {"reset_elsewhere", "/reset", "0xbfc00100", "reset: 0xbfc00100 is not where the image starts"},
    {"console_in_ram", "/console/address", "0xa0001000", "console: 0x00001000 (physical) lies inside RAM"},
    {"console_cached", "/console/address", "0x9faffff0", "console.address: 0x9faffff0 is not in kseg1"},
    {"console_width", "/console/width", 3, "console.width: must be 1, 2 or 4"},
    {"console_unaligned", "/console", json{{"address", "0xbfaffff2"}, {"width", 4}},
     "console.address: 0xbfaffff2 is not aligned to the width 4"},
    {"status_ready_outside_mask", "/console/status", json{{"address", "0xbfaffff4"}, {"mask", 1}, {"ready", 2}},
     "console.status.ready: has bits outside the mask"},
    {"status_overlaps_console", "/console/status", json{{"address", "0xbfaffff0"}, {"mask", 1}, {"ready", 1}},
     "console.status: 0x1faffff0 (physical) overlaps console"},
    {"no_end", "/end", json::object(), "end: needs a status address, an end byte, or both"},
    {"end_byte_too_big", "/end/byte", 256, "end.byte: more than a byte"},
    {"end_status_in_image", "/end/status", "0xa0080000", "end.status: 0xa0080000 lies in RAM the image uses"},
    {"progress_overlaps_console", "/progress", "0xbfaffff0", "progress: 0x1faffff0 (physical) overlaps console"},
    {"bad_byte_order", "/byte_order", "middle", "byte_order: must be"},
    {"bad_name", "/name", "My Board", "name: must be 1 to 40 of a-z, 0-9 and -"},
    {"count_not_bool", "/count", "yes", "count: must be true or false"},
};

class BadProfile : public ::testing::TestWithParam<Bad> {};

TEST_P(BadProfile, IsRefusedNamingTheField) {
  const Bad& b = GetParam();
  json j = good();
  const json::json_pointer ptr(b.pointer);
  // A null value means remove the key: erase it from the object at the parent pointer.
  if (b.value.is_null()) {
    j.at(ptr.parent_pointer()).erase(ptr.back());
  } else {
    // Otherwise replace or add the value at the pointer, e.g. a whole object for /console.
    j[ptr] = b.value;
  }
  try {
    parse_board_profile(j.dump());
    // Reaching here means the profile was accepted, which every case must prevent.
    FAIL() << "accepted";
  } catch (const BoardProfileError& e) {
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // field.
    EXPECT_EQ(std::string(e.what()).rfind(b.field, 0), 0u) << e.what();
    // The refusal must be a single line: no newline anywhere in the message.
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BadProfile, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardProfile, NotJsonIsOneLine) {
  try {
    // Truncated JSON is refused with a message that begins with not JSON: and a space.
    parse_board_profile("{\"name\": ");
    FAIL() << "accepted";
  } catch (const BoardProfileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("not JSON: ", 0), 0u) << e.what();
  }
}

}  // namespace
