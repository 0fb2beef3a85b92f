/*
 * Encodes record lists in memory, decodes them again and demands that nothing is lost, in both the
 * binary and the XML form. A table of function pointers runs the shared tests once per form, with
 * engine::identical as the judge of equality. Lists that break a name, nesting or size limit must
 * be refused when encoding, before they become data that cannot be read back. Tests outside the
 * table cover NaN bits in the binary form, the typed getters and the rules of identical itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/serialize/serialize.h"
#include "tests/engine/serialize/samples.h"

namespace {

using engine::Record;
using engine::RecordList;
using engine::SerializeError;

// decode takes a view, so the encoded string has to outlive the call. The tests keep it in a
// variable or in a temporary of the same expression.
struct Form {
    const char* name;
    std::string (*encode)(const RecordList&);
    RecordList (*decode)(std::string_view);
};

void PrintTo(const Form& form, std::ostream* os) {
    *os << form.name;
}

const Form forms[] = {
    {"binary", &engine::encode_binary, &engine::decode_binary},
    {"xml", &engine::encode_xml, &engine::decode_xml},
};

class RoundTrip : public ::testing::TestWithParam<Form> {};

TEST_P(RoundTrip, EverySampleReadsBackIdentical) {
    struct Sample {
        const char* name;
        RecordList list;
    };
    const Sample samples[] = {
        {"empty list", {}},
        {"progress", serialize_samples::progress()},
        {"extremes", serialize_samples::extremes()},
        {"deepest nesting", serialize_samples::nested(engine::max_list_depth)},
    };
    const Form& form = GetParam();
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::string encoded = form.encode(sample.list);
        // Declared outside the macro, which wraps its statement in a block of its own, so that the
        // checks below can use it.
        RecordList decoded;
        ASSERT_NO_THROW(decoded = form.decode(encoded));
        EXPECT_TRUE(engine::identical(decoded, sample.list));
        EXPECT_EQ(form.encode(decoded), encoded);  // a second pass is stable, byte for byte
    }
}

TEST_P(RoundTrip, FloatsKeepTheirSignAndNaNStaysNaN) {
    const RecordList decoded = GetParam().decode(GetParam().encode(serialize_samples::extremes()));
    const Record& floats = decoded.at(1);
    // -0.0f == 0.0f is true, so only the sign bit can show that the minus survived.
    EXPECT_TRUE(std::signbit(floats.get_float("negative_zero")));
    EXPECT_EQ(floats.get_float("zero"), 0.0f);
    EXPECT_FALSE(std::signbit(floats.get_float("zero")));
    EXPECT_TRUE(std::isnan(floats.get_float("nan")));
    // The smallest positive float, 2^-149. A form that flushed denormals or wrote too few decimals
    // would return zero.
    EXPECT_EQ(floats.get_float("denormal"), std::numeric_limits<float>::denorm_min());
    // 0.1f is not exactly one tenth, so text must carry enough digits to lead back to the same
    // float. Nine significant digits are enough for any finite float.
    EXPECT_EQ(floats.get_float("tenth"), 0.1f);
}

TEST_P(RoundTrip, EncodingRefusesWhatCouldNotBeReadBack) {
    auto with_type = [](std::string type) { return RecordList{Record{std::move(type), {}}}; };
    auto with_field = [](std::string name) {
        Record r{"R", {}};
        r.add(std::move(name), 1);
        return RecordList{r};
    };
    // The record counts as a value along with its fields, so one record and max_values fields make
    // max_values + 1. The fields share the name "f", because duplicate names are allowed.
    RecordList too_many(1, Record{"R", {}});
    for (std::size_t i = 0; i < engine::max_values; ++i) too_many[0].add("f", true);
    struct Case {
        const char* name;
        RecordList list;
    };
    const Case cases[] = {
        {"empty type name", with_type("")},
        {"type name starting with a digit", with_type("1st")},
        {"type name with a space", with_type("Mission Data")},
        {"type name with a colon", with_type("ns:Mission")},
        {"type name with markup", with_type("<x>")},
        {"type name too long", with_type(std::string(engine::max_name_bytes + 1, 'a'))},
        {"empty field name", with_field("")},
        {"field name with a quote", with_field("a\"b")},
        {"field name with non-ASCII", with_field("\xC3\xBC")},
        {"nesting one list too deep", serialize_samples::nested(engine::max_list_depth + 1)},
        {"one value too many", too_many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(GetParam().encode(c.list), SerializeError);
    }
    // The limits themselves are fine.
    EXPECT_NO_THROW(GetParam().encode(with_type(std::string(engine::max_name_bytes, 'a'))));
    // Without one field the total is exactly max_values, which must pass both encoding and
    // decoding.
    too_many[0].fields.pop_back();
    EXPECT_NO_THROW(GetParam().decode(GetParam().encode(too_many)));
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

TEST(BinaryForm, KeepsNaNPayloadsBitForBit) {
    // A quiet NaN with the sign bit set and 0x1234 in its low bits. The XML form is held only to
    // returning some NaN.
    const float odd_nan = std::bit_cast<float>(0xFFC01234u);
    Record r{"R", {}};
    r.add("v", odd_nan);
    const RecordList back = engine::decode_binary(engine::encode_binary({r}));
    // Compared as integers, because a NaN is unequal even to itself.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.at(0).get_float("v")), 0xFFC01234u);
}

TEST(RecordAccess, TypedGettersNameWhatIsWrong) {
    Record r{"LevelData", {}};
    r.add("ID", 7).add("isLocked", false).add("ID", 8).add("levelsData", RecordList{});
    EXPECT_EQ(r.get_int("ID"), 7);  // the first of duplicate names
    // find returns a pointer into the record's own fields, not to a copy.
    EXPECT_EQ(r.find("ID"), &r.fields[0]);
    EXPECT_FALSE(r.get_bool("isLocked"));
    EXPECT_TRUE(r.get_list("levelsData").empty());
    EXPECT_EQ(r.find("bestScore"), nullptr);

    auto message_of = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const SerializeError& e) {
            return e.what();
        }
        // A text that no case expects, so a getter that fails to throw shows up as a mismatch.
        return "no error";
    };
    EXPECT_EQ(message_of([&] { r.get_float("bestScore"); }), "record 'LevelData' has no field 'bestScore'");
    EXPECT_EQ(message_of([&] { r.get_string("isLocked"); }),
              "field 'isLocked' of record 'LevelData' is bool, not string");
    // Getters do not convert between kinds: a field of the right name but another kind is an
    // error, just as a missing one is.
    EXPECT_EQ(message_of([&] { r.get_list("ID"); }), "field 'ID' of record 'LevelData' is int, not list");
}

TEST(RecordAccess, IdenticalComparesFloatsByBitsButMatchesAnyNaN) {
    auto one = [](engine::FieldValue v) {
        Record r{"R", {}};
        r.add("v", std::move(v));
        return RecordList{r};
    };
    EXPECT_TRUE(engine::identical(one(std::nanf("1")), one(std::bit_cast<float>(0xFFC00000u))));
    // Equal by value but not by bits: 0x00000000 against 0x80000000.
    EXPECT_FALSE(engine::identical(one(0.0f), one(-0.0f)));
    EXPECT_FALSE(engine::identical(one(1), one(true)));  // same number, other kind
    // Neither inner record has fields, so the type name alone must tell the lists apart.
    EXPECT_FALSE(engine::identical(one(RecordList{Record{"A", {}}}), one(RecordList{Record{"B", {}}})));
    EXPECT_FALSE(engine::identical(one(1), RecordList{}));
}

}  // namespace
