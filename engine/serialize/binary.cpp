// The binary form, little-endian throughout:
//
//   header   "DERL", u16 version (1), u16 flags (0), u32 payload length, u32 CRC-32 of payload
//   list     u32 count, then count records
//   record   u8 type length, type bytes, u32 field count, then the fields
//   field    u8 name length, name bytes, u8 kind, value
//   value    int: i32 | float: u32 bit pattern | bool: u8 0 or 1 | string: u32 length, bytes
//            | list: a list
//
// Reading trusts nothing: the header is checked before the payload is looked at, the payload
// must fill the rest of the file exactly and match its checksum, and every count or length is
// compared with the bytes that remain (each record takes at least 6 bytes, each field 4)
// before anything is reserved for it. So a damaged file fails with a message naming the byte
// offset, and the memory a load takes stays proportional to the bytes actually read. Floats
// travel as bit patterns, so NaN payloads and negative zero survive.

#include <bit>

#include "engine/serialize/serialize_internal.h"

namespace engine {
namespace {

// Four plain characters without a terminating zero, so it has to be used together with its size.
constexpr char magic[4] = {'D', 'E', 'R', 'L'};
constexpr std::uint16_t format_version = 1;
constexpr std::size_t header_bytes = 16;
// Smallest possible record: a length byte, a name of one byte and the field count. Names therefore
// have to be non-empty, or the count check in Reader::list would refuse valid data.
constexpr std::size_t min_record_bytes = 1 + 1 + 4;
// Smallest possible field: a length byte, one name byte, the kind and a one-byte bool. A new kind
// with no value bytes would have to lower this.
constexpr std::size_t min_field_bytes = 1 + 1 + 1 + 1;

// These numbers are stored in files, so existing ones must keep their meaning and a new kind needs
// a new number.
enum Kind : std::uint8_t { kind_int = 1, kind_float = 2, kind_bool = 3, kind_string = 4, kind_list = 5 };

// Appends encoded values to out. It adds no header and does not check names; encode_binary runs
// check_writable on the records beforehand.
class Writer {
public:
    std::string out;

    void u8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    // Shifting sends the low byte first whatever the byte order of the machine: 0x01020304 is
    // written as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    // The length has one byte, so a name may have at most 255 bytes; anything longer would lose
    // the upper part of its length.
    void name(const std::string& s) {
        u8(static_cast<std::uint8_t>(s.size()));
        out += s;
    }

    // Calls value() for each field, which calls back here for nested lists, so the output is
    // written depth first in a single pass.
    void list(const RecordList& records) {
        u32(static_cast<std::uint32_t>(records.size()));
        for (const Record& record : records) {
            name(record.type);
            u32(static_cast<std::uint32_t>(record.fields.size()));
            for (const Field& field : record.fields) {
                name(field.name);
                value(field.value);
            }
        }
    }

    void value(const FieldValue& v) {
        // The cases are the positions of the alternatives in FieldValue, not the stored kinds,
        // which are one higher. Reordering the variant means changing this switch.
        switch (v.index()) {
            case 0:
                u8(kind_int);
                // Negative numbers keep their two's complement bits, so -1 is written as four FF
                // bytes and the reader's cast turns it back into -1.
                u32(static_cast<std::uint32_t>(std::get<std::int32_t>(v)));
                break;
            case 1:
                u8(kind_float);
                u32(std::bit_cast<std::uint32_t>(std::get<float>(v)));
                break;
            case 2:
                u8(kind_bool);
                u8(std::get<bool>(v) ? 1 : 0);
                break;
            case 3: {
                const std::string& s = std::get<std::string>(v);
                // Checked before the size is narrowed to 32 bits and before the string is copied
                // into the output.
                if (s.size() > max_payload_bytes) {
                    throw SerializeError("a string of " + std::to_string(s.size()) +
                                         " bytes exceeds the size limit");
                }
                u8(kind_string);
                u32(static_cast<std::uint32_t>(s.size()));
                out += s;
                break;
            }
            case 4:
                u8(kind_list);
                list(std::get<RecordList>(v));
                break;
        }
    }
};

// Walks the payload once from front to back. pos_ never passes the end, because need() runs before
// each step forward, so remaining() cannot wrap around. It holds only a view, so the bytes must
// outlive the reader; the records it returns own copies of their strings.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ == data_.size(); }

    // Adds the header size so that the offset counts from the start of the file: position 5 in the
    // payload is reported as 21.
    [[noreturn]] void fail(const std::string& what) const {
        throw SerializeError("offset " + std::to_string(header_bytes + pos_) + ": " + what);
    }

    std::uint8_t u8(const char* what) {
        need(1, what);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint32_t u32(const char* what) {
        // Asks for all four bytes before moving, so a failure names the offset where the number
        // starts.
        need(4, what);
        std::uint32_t v = 0;
        // The cast to an unsigned byte comes first because char may be signed, and a byte such as
        // FF would otherwise fill the upper bits.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(data_[pos_ + i])} << (8 * i);
        pos_ += 4;
        return v;
    }
    // The result points into the payload and is not a copy; callers that keep it turn it into a
    // std::string.
    std::string_view bytes(std::size_t n, const char* what) {
        need(n, what);
        std::string_view s = data_.substr(pos_, n);
        pos_ += n;
        return s;
    }

    std::string name(const char* what) {
        const std::size_t start = pos_;
        const std::uint8_t length = u8(what);
        std::string_view s = bytes(length, what);
        if (!serialize_detail::is_valid_name(s)) {
            // Steps back to the length byte, so the message points to where the name begins and
            // not past it.
            pos_ = start;
            fail(std::string(what) + " is not a valid name");
        }
        return std::string(s);
    }

    // Reads one list and, through value(), the lists inside it. The outermost has depth 1. Testing
    // the depth before reading anything keeps the recursion, and so the stack, bounded whatever
    // the file says.
    RecordList list(int depth) {
        if (depth > max_list_depth) {
            fail("record lists nest deeper than " + std::to_string(max_list_depth) + " levels");
        }
        const std::uint32_t count = u32("record count");
        // Dividing the bytes left avoids a product that could overflow: with 60 bytes left, at
        // most 10 records are accepted.
        if (count > remaining() / min_record_bytes) {
            fail("a list of " + std::to_string(count) + " records cannot fit in the " +
                 std::to_string(remaining()) + " bytes left");
        }
        // Counted before the reserve, so a list over the total limit fails without taking memory
        // for its records.
        count_values(count);
        RecordList records;
        records.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Record& record = records.emplace_back();
            record.type = name("record type");
            const std::uint32_t fields = u32("field count");
            if (fields > remaining() / min_field_bytes) {
                fail("a record of " + std::to_string(fields) + " fields cannot fit in the " +
                     std::to_string(remaining()) + " bytes left");
            }
            count_values(fields);
            record.fields.reserve(fields);
            for (std::uint32_t f = 0; f < fields; ++f) {
                Field& field = record.fields.emplace_back();
                field.name = name("field name");
                // Passes on the depth of this list; value() adds one only when it enters a nested
                // list.
                field.value = value(depth);
            }
        }
        return records;
    }

private:
    void need(std::size_t n, const char* what) const {
        // Compares with what is left and does not add n to pos_, because that sum could wrap
        // around for a huge length.
        if (n > remaining()) {
            fail(std::string(what) + " needs " + std::to_string(n) + " bytes, " +
                 std::to_string(remaining()) + " left");
        }
    }

    // Keeps one running total of records and fields for the whole payload, nested lists included,
    // so many small lists cannot get around the limit together.
    void count_values(std::size_t n) {
        values_ += n;
        if (values_ > max_values) fail("more than " + std::to_string(max_values) + " records and fields");
    }

    // Reads the kind byte and then the value it announces. Both error paths end in fail(), which
    // does not return, so no path leaves the switch without a value.
    FieldValue value(int depth) {
        const std::size_t start = pos_;
        switch (u8("field kind")) {
            case kind_int:
                return static_cast<std::int32_t>(u32("int value"));
            case kind_float:
                return std::bit_cast<float>(u32("float value"));
            case kind_bool: {
                const std::uint8_t b = u8("bool value");
                if (b > 1) {
                    // The kind byte is at start, so start + 1 is the offending value byte.
                    pos_ = start + 1;
                    fail("bool value " + std::to_string(b) + " is neither 0 nor 1");
                }
                return b == 1;
            }
            case kind_string: {
                const std::uint32_t length = u32("string length");
                // bytes() checks the length against the data left before the string is built, so a
                // false length allocates nothing.
                return std::string(bytes(length, "string"));
            }
            case kind_list:
                return list(depth + 1);
            default:
                pos_ = start;
                fail("unknown field kind " + std::to_string(static_cast<std::uint8_t>(data_[start])));
        }
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
};

// This and read_u32 do no bounds check; decode_binary calls them only after making sure that the
// full header is there.
std::uint16_t read_u16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1])
                                                                             << 8);
}

std::uint32_t read_u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(s[at + i])} << (8 * i);
    return v;
}

}  // namespace

// Builds the payload first, because the header in front of it needs its length and checksum.
// Throws SerializeError if the payload is over the size limit.
std::string encode_binary(const RecordList& records) {
    serialize_detail::check_writable(records);
    Writer payload;
    payload.list(records);
    // The same limit that decode_binary applies, so a file written here is not refused for its
    // length when read.
    if (payload.out.size() > max_payload_bytes) {
        throw SerializeError("payload of " + std::to_string(payload.out.size()) +
                             " bytes exceeds the limit of " + std::to_string(max_payload_bytes));
    }
    Writer file;
    file.out.reserve(header_bytes + payload.out.size());
    file.out.append(magic, sizeof magic);
    file.u16(format_version);
    file.u16(0);
    file.u32(static_cast<std::uint32_t>(payload.out.size()));
    file.u32(serialize_detail::crc32(payload.out));
    file.out += payload.out;
    // out is a member and not a local variable, so without the move the whole file would be
    // copied.
    return std::move(file.out);
}

// Checks from the cheapest to the most costly: size, magic, version, flags, length, checksum, and
// only then the records. Each failure throws SerializeError, so the caller gets a complete list or
// none.
RecordList decode_binary(std::string_view bytes) {
    // Makes the fixed offsets 4, 6, 8 and 12 used below valid.
    if (bytes.size() < header_bytes) {
        throw SerializeError(std::to_string(bytes.size()) + " bytes are too few for the " +
                             std::to_string(header_bytes) + "-byte header");
    }
    if (bytes.substr(0, 4) != std::string_view(magic, sizeof magic)) {
        throw SerializeError("not a record file (wrong magic bytes)");
    }
    const std::uint16_t version = read_u16(bytes, 4);
    if (version != format_version) {
        throw SerializeError("unsupported format version " + std::to_string(version) + " (this build reads " +
                             std::to_string(format_version) + ")");
    }
    // Unknown flags are an error and are not ignored, since a flag could change how the payload
    // has to be read.
    if (const std::uint16_t flags = read_u16(bytes, 6); flags != 0) {
        throw SerializeError("unknown header flags " + std::to_string(flags));
    }
    const std::uint32_t length = read_u32(bytes, 8);
    if (length > max_payload_bytes) {
        throw SerializeError("payload length " + std::to_string(length) + " exceeds the limit of " +
                             std::to_string(max_payload_bytes));
    }
    const std::string_view payload = bytes.substr(header_bytes);
    if (payload.size() != length) {
        throw SerializeError("payload length " + std::to_string(length) + " does not match the " +
                             std::to_string(payload.size()) +
                             " bytes after the header (truncated or padded file)");
    }
    // A match shows that the bytes did not change, not that they form valid records, so Reader
    // still checks each count and length.
    if (serialize_detail::crc32(payload) != read_u32(bytes, 12)) {
        throw SerializeError("payload checksum mismatch (damaged file)");
    }
    Reader reader(payload);
    RecordList records = reader.list(1);
    // A list can end cleanly before the payload does; the bytes left over are treated as an error
    // and not dropped silently.
    if (!reader.at_end())
        reader.fail(std::to_string(reader.remaining()) + " unused bytes after the record list");
    return records;
}

}  // namespace engine
