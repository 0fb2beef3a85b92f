// Serializer for the progress file: a list of records, each an ordered set of named fields
// (32-bit int, 32-bit float, bool, string, nested list of records), in a binary form of our own
// (checked header, CRC32, bounded reads) or as XML (parsed by tinyxml2, read to a fixed schema).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct Record;
using RecordList = std::vector<Record>;

/// One field value. Enumerations are kept as their 32-bit integer value.
using FieldValue = std::variant<std::int32_t, float, bool, std::string, RecordList>;

/// Every failure to read or write: missing or unreadable file, damaged content, a value the
/// forms cannot hold. The message says what and where (path, byte offset or XML line).
class SerializeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Longest record type or field name, in bytes. Names are XML names: [A-Za-z_][A-Za-z0-9_.-]*.
inline constexpr std::size_t max_name_bytes = 255;
/// Largest binary payload and largest XML file, in bytes (16 MiB).
inline constexpr std::size_t max_payload_bytes = std::size_t{16} << 20;
/// Deepest nesting of record lists; the top list is depth 1.
inline constexpr int max_list_depth = 32;
/// Most records and fields together in one document; bounds the memory a load can take.
inline constexpr std::size_t max_values = 65536;

struct Field {
    std::string name;  ///< an XML name, at most max_name_bytes
    FieldValue value;
};

/// A record, e.g. Record{"LevelData", {}}.add("ID", 1).add("isLocked", true).add("starsNumber", 0)
struct Record {
    std::string type;           ///< record type name, e.g. "MissionData"; same rules as field names
    std::vector<Field> fields;  ///< in order; names need not be unique, lookups take the first

    /// Appends a field and returns this record, so fields can be chained.
    Record& add(std::string name, FieldValue value);
    /// The first field with this name, or nullptr.
    const Field* find(std::string_view name) const;

    /// The value of the first field with this name; SerializeError (naming the record type and
    /// field) when it is missing or holds another kind of value.
    std::int32_t get_int(std::string_view name) const;
    float get_float(std::string_view name) const;
    bool get_bool(std::string_view name) const;
    const std::string& get_string(std::string_view name) const;
    const RecordList& get_list(std::string_view name) const;
};

/// True when both lists hold the same records; floats compare by bit pattern, except that
/// every NaN matches every NaN (the XML form does not keep NaN payloads).
bool identical(const RecordList& a, const RecordList& b);

/// The binary form in memory. encode throws SerializeError for a bad name or a list beyond the
/// limits above; decode for any damage at all, before allocating for it.
std::string encode_binary(const RecordList& records);
RecordList decode_binary(std::string_view bytes);

/// The XML form in memory (UTF-8). Same errors as the binary form.
std::string encode_xml(const RecordList& records);
RecordList decode_xml(std::string_view text);

/// Files. A save writes a temporary file in the same folder, syncs it and renames it over
/// `path`, so a failed or interrupted save leaves the previous file as it was. The folder
/// must exist. A load of a missing file throws SerializeError too.
void save_binary(const std::string& path, const RecordList& records);
RecordList load_binary(const std::string& path);
void save_xml(const std::string& path, const RecordList& records);
RecordList load_xml(const std::string& path);

/// Removes the temporary files that saves killed before their rename left in `folder`
/// ("<file>.tmp-XXXXXX", exactly the names a save makes; regular files only, not in
/// subfolders). Returns how many were removed. Run at start, before any save.
int remove_stale_temporaries(const std::string& folder);

}  // namespace engine
