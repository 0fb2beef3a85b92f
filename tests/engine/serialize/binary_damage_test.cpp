// Damaged binary files must fail with SerializeError, and must not make the reader allocate
// for sizes it has not seen bytes for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/serialize/serialize.h"
#include "engine/serialize/serialize_internal.h"
#include "tests/engine/serialize/samples.h"

// Records the largest single allocation and the total while armed; the reader's bounds are
// checked through these rather than trusted.
namespace alloc_watch {
// Plain globals without locking, so the figures hold only while one thread allocates.
bool armed = false;
std::size_t largest = 0;
std::size_t total = 0;
}  // namespace alloc_watch

// GCC pairs the inlined malloc and free across these replacements and warns about a mismatch
// that is not there: they are the replacements.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Counting must not allocate, or it would call this function again.
    if (alloc_watch::armed) {
        alloc_watch::total += size;
        if (size > alloc_watch::largest) alloc_watch::largest = size;
    }
    // malloc(0) may return null, which would look like a failure here, while operator new owes a
    // non-null pointer even for size zero. So a request for zero asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the scalar form, so array allocations are counted too.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
// Memory comes from malloc above, so each replaced form of delete has to end in free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using engine::SerializeError;

// Counts allocations for the length of a scope. The destructor only disarms, so the figures can
// still be read afterwards, until the next watch resets them.
struct AllocWatch {
    AllocWatch() {
        alloc_watch::largest = 0;
        alloc_watch::total = 0;
        alloc_watch::armed = true;
    }
    ~AllocWatch() { alloc_watch::armed = false; }
};

// Little-endian builder for hand-made payloads.
struct Bytes {
    std::string s;
    Bytes& u8(std::uint8_t v) {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    // The low byte goes first: 0x1234 is written as 34 12. u32 builds on this and writes its low
    // half first.
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // One length byte, then the characters: "R" becomes 01 52. A name over 255 bytes would have
    // its length cut to the low eight bits.
    Bytes& name(const std::string& n) {
        u8(static_cast<std::uint8_t>(n.size()));
        s += n;
        return *this;
    }
    Bytes& raw(const std::string& r) {
        s += r;
        return *this;
    }
};

// A file around `payload` whose header is right in every respect.
std::string with_header(const std::string& payload) {
    Bytes b;
    // Magic (4 bytes), version 1 (2), flags 0 (2), payload length (4) and checksum (4) make 16
    // bytes. The checksum covers the payload only.
    b.raw("DERL").u16(1).u16(0).u32(static_cast<std::uint32_t>(payload.size()));
    b.u32(engine::serialize_detail::crc32(payload));
    return b.s + payload;
}

// An empty result means the bytes decoded. An exception of another type is not caught here and so
// fails the test.
std::string error_of(std::string_view bytes) {
    try {
        engine::decode_binary(bytes);
    } catch (const SerializeError& e) {
        return e.what();
    }
    return "";
}

TEST(BinaryDamage, Crc32MatchesTheStandardCheckValue) {
    EXPECT_EQ(engine::serialize_detail::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(engine::serialize_detail::crc32(""), 0u);
}

TEST(BinaryDamage, EveryTruncationFails) {
    const std::string file = engine::encode_binary(serialize_samples::progress(2, 5));
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_NE(error_of(std::string_view(file).substr(0, size)), "")
            << "truncated to " << size << " bytes";
    }
    // The header's length has to match exactly, so a file that is too long is refused like one
    // that is too short.
    EXPECT_NE(error_of(file + '\0'), "") << "one byte of padding";
}

TEST(BinaryDamage, EveryDamagedByteFails) {
    const std::string file = engine::encode_binary(serialize_samples::progress(2, 5));
    for (std::size_t at = 0; at < file.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all eight. None is zero, so the byte
        // differs from the original each time.
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string damaged = file;
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            EXPECT_NE(error_of(damaged), "") << "byte " << at << " xor " << int(mask);
        }
    }
}

TEST(BinaryDamage, HeaderFaultsAreNamed) {
    // Four zero bytes are a valid payload, a record count of 0, so each fault below lies in the
    // header around it.
    const std::string payload = Bytes().u32(0).s;
    struct Case {
        const char* name;
        std::string file;
        const char* message_part;
    };
    // The version, flags and length rows carry checksum 0, which is not the payload's. Their
    // messages therefore also show that those checks come before the checksum.
    const Case cases[] = {
        {"empty", "", "too few"},
        {"text file", "<?xml version=\"1.0\"?><RecordList/>", "wrong magic"},
        {"version 2", Bytes().raw("DERL").u16(2).u16(0).u32(4).u32(0).raw(payload).s,
         "unsupported format version 2"},
        {"version 0", Bytes().raw("DERL").u16(0).u16(0).u32(4).u32(0).raw(payload).s,
         "unsupported format version 0"},
        {"unknown flags", Bytes().raw("DERL").u16(1).u16(4).u32(4).u32(0).raw(payload).s, "flags"},
        {"length past the cap", Bytes().raw("DERL").u16(1).u16(0).u32(0xFFFFFFFFu).u32(0).raw(payload).s,
         "exceeds the limit"},
        {"length just past the cap",
         Bytes().raw("DERL").u16(1).u16(0).u32(engine::max_payload_bytes + 1).u32(0).raw(payload).s,
         "exceeds the limit"},
        {"length longer than the file", Bytes().raw("DERL").u16(1).u16(0).u32(5000).u32(0).raw(payload).s,
         "does not match"},
        {"checksum wrong", Bytes().raw("DERL").u16(1).u16(0).u32(4).u32(12345).raw(payload).s, "checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = error_of(c.file);
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
}

// Payloads with a correct checksum that lie inside: the structure checks must hold on their own.
TEST(BinaryDamage, LyingPayloadsFailWithoutLargeAllocations) {
    // The field count is written as given, whatever fields_part holds, so a case can claim more
    // fields than it supplies.
    auto one_record = [](const std::string& fields_part, std::uint32_t field_count) {
        return Bytes().u32(1).name("R").u32(field_count).raw(fields_part).s;
    };
    // Each round wraps one more list: one record "N" with one field "c" of kind 5, whose value is
    // the next list. The final count of 0 is the innermost list, so depth 3 writes two wrappers
    // and then the empty list.
    auto nested_lists = [](int depth) {
        Bytes b;
        for (int d = 1; d < depth; ++d) b.u32(1).name("N").u32(1).name("c").u8(5);
        b.u32(0);
        return b.s;
    };
    Bytes many_records;
    // Here the count is honest: the loop supplies max_values + 1 records of six bytes each. Only
    // the limit on values can refuse it, not a lack of bytes.
    many_records.u32(engine::max_values + 1);
    for (std::size_t i = 0; i <= engine::max_values; ++i) many_records.name("R").u32(0);
    struct Case {
        const char* name;
        std::string payload;
        const char* message_part;
    };
    const Case cases[] = {
        {"four billion records", Bytes().u32(0xFFFFFFFFu).s, "cannot fit"},
        {"records a byte short", Bytes().u32(2).name("R").u32(0).raw("\x01R\0\0\0").s, "cannot fit"},
        {"four billion fields", one_record("", 0xFFFFFFFFu), "cannot fit"},
        {"string of four billion bytes", one_record(Bytes().name("s").u8(4).u32(0xFFFFFFF0u).s, 1),
         "string needs"},
        {"string one byte longer than the rest", one_record(Bytes().name("s").u8(4).u32(3).raw("ab").s, 1),
         "string needs"},
        {"name longer than the rest", Bytes().u32(1).u8(200).raw("Rxxxxx").s, "record type needs"},
        {"unknown kind", one_record(Bytes().name("k").u8(9).u32(0).s, 1), "unknown field kind 9"},
        {"kind zero", one_record(Bytes().name("k").u8(0).u32(0).s, 1), "unknown field kind 0"},
        {"bool of 2", one_record(Bytes().name("b").u8(3).u8(2).raw("pad").s, 1), "neither 0 nor 1"},
        {"invalid type name", Bytes().u32(1).name("a b").u32(0).s, "not a valid name"},
        {"empty field name", one_record(Bytes().name("").u8(1).u32(0).s, 1), "not a valid name"},
        {"nested too deep", nested_lists(engine::max_list_depth + 1), "nest deeper"},
        {"too many values", many_records.s, "records and fields"},
        {"trailing bytes", Bytes().u32(0).raw("junk").s, "unused bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the watch is armed, so that the test's own copy of a large payload is not
        // charged to the reader.
        const std::string file = with_header(c.payload);
        std::string message;
        {
            // The inner scope disarms the watch before the checks below, which may allocate
            // themselves.
            AllocWatch watch;
            message = error_of(file);
        }
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        // The bound is 4 MiB for one allocation. A reader that reserved room for 0xFFFFFFFF
        // records on the word of the count would go far past it.
        EXPECT_LT(alloc_watch::largest, std::size_t{4} << 20)
            << "a single allocation of " << alloc_watch::largest;
    }
    // The deepest nesting allowed still reads.
    EXPECT_EQ(error_of(with_header(nested_lists(engine::max_list_depth))), "");
}

// Offsets count from the start of the file, not of the payload, where the same byte would be at
// 12.
TEST(BinaryDamage, MessagesGiveTheByteOffset) {
    const std::string file = with_header(Bytes().u32(1).name("R").u32(1).name("k").u8(9).u32(0).s);
    // magic..crc (16) + count (4) + "R" (2) + field count (4) + "k" (2): the kind byte is at 28.
    EXPECT_EQ(error_of(file), "offset 28: unknown field kind 9");
}

}  // namespace
