// Records, the checks both forms share, and the file layer.
//
// Files are replaced, never rewritten in place: the new content goes to a temporary file
// next to the target (same folder, so the rename cannot cross file systems), is synced, and
// is then renamed over the target; the folder is synced last so the rename itself survives
// a power cut. A failure anywhere before the rename removes the temporary file and leaves
// the old one untouched. The new file is private to the user (mode 0600), as mkstemp makes
// it. Loads read at most the size cap of the form, so a huge or growing file is refused
// instead of read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/core/file.h"
#include "engine/serialize/serialize_internal.h"

namespace engine {

using serialize_detail::kind_name;

namespace {

// Looks up typed fields, compares and validates record trees, and moves their encoded forms to and
// from disk. A save encodes the whole list first and only then touches the disk, so a list the
// encoder refuses creates no file. A load reads the whole file, then decodes it. Failures in
// either direction surface as SerializeError, with the calling function and the path put in front
// of the encoder's or decoder's own message. The limits enforced by the walk before writing are
// the ones the XML reader enforces on loading.
template <typename T>
const T& get_typed(const Record& record, std::string_view name, const char* wanted) {
    const Field* field = record.find(name);
    if (!field) {
        throw SerializeError("record '" + record.type + "' has no field '" + std::string(name) + "'");
    }
    // No conversion between kinds: a field holding the int 3 is refused when a float is asked for.
    // The returned reference points into the record, so it lives only as long as that field stays
    // in place.
    if (const T* value = std::get_if<T>(&field->value)) return *value;
    throw SerializeError("field '" + std::string(name) + "' of record '" + record.type + "' is " +
                         kind_name(field->value) + ", not " + wanted);
}

// Declared ahead because lists and values compare each other recursively.
bool same_value(const FieldValue& a, const FieldValue& b);

// Order counts for both records and fields: the same two fields in swapped order make the lists
// different.
bool same_records(const RecordList& a, const RecordList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Record& ra = a[i];
        const Record& rb = b[i];
        if (ra.type != rb.type || ra.fields.size() != rb.fields.size()) return false;
        for (std::size_t f = 0; f < ra.fields.size(); ++f) {
            if (ra.fields[f].name != rb.fields[f].name) return false;
            if (!same_value(ra.fields[f].value, rb.fields[f].value)) return false;
        }
    }
    return true;
}

bool same_value(const FieldValue& a, const FieldValue& b) {
    // Once the kinds agree, the std::get calls on b below cannot throw.
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        if (std::isnan(*fa) && std::isnan(fb)) return true;
        // Comparing bits keeps 0.0 and -0.0 apart, which == would call equal.
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(fb);
    }
    if (const RecordList* la = std::get_if<RecordList>(&a)) return same_records(*la, std::get<RecordList>(b));
    if (const std::string* sa = std::get_if<std::string>(&a)) return *sa == std::get<std::string>(b);
    if (const bool* ba = std::get_if<bool>(&a)) return *ba == std::get<bool>(b);
    return std::get<std::int32_t>(a) == std::get<std::int32_t>(b);
}

// One counter is passed by reference through the whole recursion, so the limit holds for the
// document and not for each list. A record with three fields adds 4; records inside a list field
// are added when the walk enters that list.
void check_list(const RecordList& records, int depth, std::size_t& values) {
    // The top list has depth 1, so depth 32 passes and 33 throws.
    if (depth > max_list_depth) {
        throw SerializeError("record lists nest deeper than " + std::to_string(max_list_depth) + " levels");
    }
    for (const Record& record : records) {
        if (!serialize_detail::is_valid_name(record.type)) {
            throw SerializeError("record type name '" + record.type + "' is not a valid name");
        }
        values += 1 + record.fields.size();
        if (values > max_values) {
            throw SerializeError("more than " + std::to_string(max_values) + " records and fields");
        }
        for (const Field& field : record.fields) {
            if (!serialize_detail::is_valid_name(field.name)) {
                throw SerializeError("field name '" + field.name + "' of record '" + record.type +
                                     "' is not a valid name");
            }
            if (const RecordList* list = std::get_if<RecordList>(&field.value)) {
                check_list(*list, depth + 1, values);
            }
        }
    }
}

// Entry i is the byte i pushed through eight shift steps, with the polynomial mixed in whenever a
// 1 bit falls out. For i = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto crc_table = make_crc_table();

std::string system_message(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Closes a descriptor on every path out of a scope.
struct FileDescriptor {
    // -1 means nothing to close; the save sets it when it closes the descriptor itself.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string read_whole_file(const std::string& path, std::size_t limit, const char* caller) {
    if (path.empty()) throw SerializeError(std::string(caller) + ": empty file path");
    std::string why;
    std::optional<std::string> data = read_regular_file(path, limit, &why);
    if (!data) throw SerializeError(std::string(caller) + ": '" + path + "': " + why);
    return std::move(*data);
}

void write_file_replacing(const std::string& path, std::string_view bytes, const char* caller) {
    if (path.empty()) throw SerializeError(std::string(caller) + ": empty file path");
    const std::string where = std::string(caller) + ": '" + path + "': ";
    // mkostemp overwrites the six X characters in place, so temp holds the real file name
    // afterwards. remove_stale_temporaries recognises this suffix, so the two must change
    // together.
    std::string temp = path + ".tmp-XXXXXX";
    FileDescriptor file{::mkostemp(temp.data(), O_CLOEXEC)};
    if (file.fd < 0) throw SerializeError(where + "cannot create a temporary file: " + system_message(errno));

    // Removes the temporary file unless the rename has taken it over.
    struct TempGuard {
        // Refers to temp, which must therefore outlive the guard. The guard is created only after
        // mkostemp has succeeded, so it never removes a file this call did not make.
        const std::string& name;
        bool armed = true;
        ~TempGuard() {
            if (armed) ::unlink(name.c_str());
        }
    } guard{temp};

    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes; done carries the position to the next round.
        const ssize_t put = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw SerializeError(where + "write failed: " + system_message(errno));
        }
        done += static_cast<std::size_t>(put);
    }
    // Must come before the rename, or a power cut could leave the target name pointing at content
    // that never reached the disk.
    if (::fsync(file.fd) != 0) throw SerializeError(where + "sync failed: " + system_message(errno));
    const int fd = file.fd;
    // Given up before close is called, so that the destructor does not close the same number again
    // when close reports an error.
    file.fd = -1;
    if (::close(fd) != 0) throw SerializeError(where + "close failed: " + system_message(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        throw SerializeError(where + "cannot replace the file: " + system_message(errno));
    }
    // The temporary name is free again after the rename; unlinking it now could only hit someone
    // else's file.
    guard.armed = false;

    // The new content is in place now; syncing the folder only makes the rename durable, and
    // some file systems refuse it, so its failure is not reported as a failed save.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "progress.xml" has an empty parent path, which open would refuse.
    if (folder.empty()) folder = ".";
    FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
    persist_saved_files();
}

// Binary files carry a 16-byte header in front of the capped payload.
constexpr std::size_t binary_file_limit = max_payload_bytes + 16;

RecordList decode_from(const std::string& path, const std::string& bytes,
                       RecordList (*decode)(std::string_view), const char* caller) {
    try {
        return decode(bytes);
    } catch (const SerializeError& e) {
        throw SerializeError(std::string(caller) + ": '" + path + "': " + e.what());
    }
}

std::string encode_for(const std::string& path, const RecordList& records,
                       std::string (*encode)(const RecordList&), const char* caller) {
    try {
        return encode(records);
    } catch (const SerializeError& e) {
        throw SerializeError(std::string(caller) + ": '" + path + "': " + e.what());
    }
}

}  // namespace

// The name is not checked here; a bad one is refused when the list is encoded. The result refers
// to this record, so a chain started on a temporary must be copied before the full expression
// ends.
Record& Record::add(std::string name, FieldValue value) {
    fields.push_back(Field{std::move(name), std::move(value)});
    return *this;
}

// The pointer goes into the fields vector, and a later add may reallocate it and leave the pointer
// dangling.
const Field* Record::find(std::string_view name) const {
    for (const Field& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

std::int32_t Record::get_int(std::string_view name) const {
    return get_typed<std::int32_t>(*this, name, "int");
}
float Record::get_float(std::string_view name) const {
    return get_typed<float>(*this, name, "float");
}
bool Record::get_bool(std::string_view name) const {
    return get_typed<bool>(*this, name, "bool");
}
const std::string& Record::get_string(std::string_view name) const {
    return get_typed<std::string>(*this, name, "string");
}
const RecordList& Record::get_list(std::string_view name) const {
    return get_typed<RecordList>(*this, name, "list");
}

bool identical(const RecordList& a, const RecordList& b) {
    return same_records(a, b);
}

void save_binary(const std::string& path, const RecordList& records) {
    write_file_replacing(path, encode_for(path, records, &encode_binary, "save_binary"), "save_binary");
}

RecordList load_binary(const std::string& path) {
    return decode_from(path, read_whole_file(path, binary_file_limit, "load_binary"), &decode_binary,
                       "load_binary");
}

void save_xml(const std::string& path, const RecordList& records) {
    write_file_replacing(path, encode_for(path, records, &encode_xml, "save_xml"), "save_xml");
}

// The cap applies to the file as it stands, since XML has no separate header to allow for.
RecordList load_xml(const std::string& path) {
    return decode_from(path, read_whole_file(path, max_payload_bytes, "load_xml"), &decode_xml, "load_xml");
}

// A save in progress uses a name that matches too, so running this beside a save could delete its
// file before the rename.
int remove_stale_temporaries(const std::string& folder) {
    constexpr std::string_view marker = ".tmp-";
    constexpr std::size_t random_part = 6;  // mkostemp's XXXXXX
    int removed = 0;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened yields no entries and the
    // result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // At least one character of the target's name must precede the marker, so the shortest
        // match is 5 + 6 + 1 = 12 characters.
        if (name.size() < marker.size() + random_part + 1) continue;
        // For "a.bin.tmp-Ab12Cd", 16 characters long, this is 16 - 6 - 5 = 5, where ".tmp-"
        // starts.
        const std::size_t at = name.size() - random_part - marker.size();
        if (name.compare(at, marker.size(), marker) != 0) continue;
        const bool ours = std::all_of(name.end() - random_part, name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
        std::error_code type_ec;
        // is_regular_file follows links, so links need their own test. An entry whose type cannot
        // be read counts as not regular and is left alone.
        if (!ours || !entry.is_regular_file(type_ec) || entry.is_symlink(type_ec)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

namespace serialize_detail {

bool is_valid_name(std::string_view name) {
    if (name.empty() || name.size() > max_name_bytes) return false;
    // Plain ASCII ranges keep the answer independent of the locale. Digits, '.' and '-' may follow
    // but not lead: "a-1" passes, "1a" does not.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
    }
    return true;
}

void check_writable(const RecordList& records) {
    std::size_t values = 0;
    check_list(records, 1, values);
}

const char* kind_name(const FieldValue& value) {
    // The order must follow the alternatives of FieldValue, because the index selects the name.
    // The words are also the type attributes in XML files, so changing one makes existing files
    // unreadable.
    static constexpr const char* names[] = {"int", "float", "bool", "string", "list"};
    return names[value.index()];
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the input byte, picks the table entry that
    // replaces eight single-bit steps. Empty input skips the loop and gives 0.
    for (unsigned char b : bytes) c = crc_table[(c ^ b) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace serialize_detail
}  // namespace engine
