// Feeds arbitrary bytes to both progress-file readers (binary and XML), and once more to the
// binary reader as a payload behind a correct header and checksum, so mutations reach the
// record parser instead of stopping at the checksum. A reader may refuse input only with
// SerializeError; whatever it accepts must write back in both forms and read again to the same
// records. Crashes, leaks, other exceptions and single allocations past -malloc_limit_mb are
// findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/serialize/serialize.h"
#include "engine/serialize/serialize_internal.h"

namespace {

struct Form {
    const char* name;
    std::string (*encode)(const engine::RecordList&);
    engine::RecordList (*decode)(std::string_view);
};

const Form forms[] = {
    {"binary", &engine::encode_binary, &engine::decode_binary},
    {"xml", &engine::encode_xml, &engine::decode_xml},
};

[[noreturn]] void finding(const char* what, const Form& from, const Form& to, const char* detail) {
    std::fprintf(stderr, "%s: read as %s, written as %s: %s\n", what, from.name, to.name, detail);
    std::abort();
}

void check(const Form& reader, std::string_view input) {
    engine::RecordList list;
    try {
        list = reader.decode(input);
    } catch (const engine::SerializeError&) {
        return;  // refusing is fine
    }
    for (const Form& writer : forms) {
        std::string written;
        try {
            written = writer.encode(list);
        } catch (const engine::SerializeError& e) {
            finding("accepted records do not write", reader, writer, e.what());
        }
        engine::RecordList back;
        try {
            back = writer.decode(written);
        } catch (const engine::SerializeError& e) {
            finding("written records do not read back", reader, writer, e.what());
        }
        if (!engine::identical(back, list)) finding("records changed on the way", reader, writer, "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const Form& reader : forms) check(reader, input);

    std::string file = "DERL";
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<char>(v >> shift));
    };
    file += std::string("\x01\x00\x00\x00", 4);  // version 1, no flags
    put32(static_cast<std::uint32_t>(size));
    put32(engine::serialize_detail::crc32(input));
    file += input;
    check(forms[0], file);
    return 0;
}
