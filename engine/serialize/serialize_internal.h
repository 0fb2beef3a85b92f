// Shared by the two forms of the serializer; not part of the module's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/serialize/serialize.h"

namespace engine::serialize_detail {

/// True for a name both forms can hold: [A-Za-z_][A-Za-z0-9_.-]*, 1..max_name_bytes bytes.
bool is_valid_name(std::string_view name);

/// Walks a list before it is written, so neither form writes what it could not read back:
/// checks every name, the nesting depth and the number of values. Throws SerializeError.
void check_writable(const RecordList& records);

/// "int", "float", "bool", "string" or "list".
const char* kind_name(const FieldValue& value);

/// Standard CRC-32 (the reflected 0xEDB88320 polynomial, as in zip and PNG).
std::uint32_t crc32(std::string_view bytes);

}  // namespace engine::serialize_detail
